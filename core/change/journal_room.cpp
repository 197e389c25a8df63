/*
 * Works out how many journal bytes it would take to record a car's files one by one, and warns
 * when that nears or passes the journal's limit. The size is the sum of really encoded records, so
 * it follows the record format without a formula of its own.
 */
#include "change/journal_room.h"

#include "change/crash_journal.h"
#include "platform/file_system.h"

namespace kvx {

// An empty list gives 0, and so no finding.
std::uintmax_t journalBytesToCopyIn(const std::string& carName,
                                    const std::vector<std::string>& names) {
    // Paths are recorded relative to the game folder, so any folder gives the same bytes.
    const std::filesystem::path game = pathFromUtf8("game");
    const std::filesystem::path car =
        game / pathFromUtf8("assets") / pathFromUtf8("cars") / pathFromUtf8(carName);
    std::uintmax_t bytes = 0;
    for (const std::string& name : names)
        bytes += encodeRecord(fileCreatedRecord(car / pathFromUtf8(name)), game).size();
    return bytes;
}

std::optional<Finding> journalRoomFinding(const std::string& carName,
                                          const std::vector<std::string>& names) {
    const std::uintmax_t bytes = journalBytesToCopyIn(carName, names);
    // Exactly three quarters still passes. Dividing first keeps the product from overflowing.
    if (bytes <= largestJournal / 4 * 3)
        return std::nullopt;
    // Rounds up to whole MiB: 1 byte gives 1, and 1048577 bytes give 2.
    const auto mib = [](std::uintmax_t n) { return std::to_string((n + (1 << 20) - 1) >> 20); };
    // A total equal to the limit counts as near, not past.
    const bool past = bytes > largestJournal;
    return Finding{"", 0, Finding::Severity::Warning,
                   "a repair that puts back all " + std::to_string(names.size()) +
                       " files, or an update that copies them in, would record " + mib(bytes) +
                       " MiB in the game's journal, " +
                       (past ? "past the " + mib(largestJournal) +
                                   " MiB the installer reads back after a crash, so such a "
                                   "change is refused"
                             : "near the " + mib(largestJournal) +
                                   " MiB the installer reads back after a crash, past which "
                                   "such a change is refused") +
                       ": fewer files or shorter names keep it within"};
}

} // namespace kvx
