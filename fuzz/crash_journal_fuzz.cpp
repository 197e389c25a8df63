// Any bytes as a journal, as a crash or a damaged disk could leave one: reading it never fails,
// stops exactly at the first record it does not take whole, and what it read written out again
// reads back as the same records, with nothing unreadable.

#include "fuzz_support.h"

#include "change/crash_journal.h"

using namespace kvx;
using namespace kvx::fuzz;

namespace {

bool sameRecords(const std::vector<JournalRecord>& a, const std::vector<JournalRecord>& b) {
    auto same = [](const JournalRecord& x, const JournalRecord& y) {
        return x.kind == y.kind && x.what == y.what && x.path == y.path &&
               x.temporaryName == y.temporaryName && x.keptName == y.keptName &&
               x.content == y.content && x.oldContentInReplaced == y.oldContentInReplaced &&
               x.oldContent == y.oldContent;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path game = "/games/Wreck";
    const std::string_view bytes = bytesOf(data, size);
    const JournalContents contents = decodeJournal(bytes, game);
    KVX_FUZZ_CHECK(contents.unreadableFrom.value_or(size) <= size);
    KVX_FUZZ_CHECK(contents.unreadableFrom.has_value() || size == 0 || !contents.records.empty());

    std::string again;
    for (const JournalRecord& record : contents.records) {
        KVX_FUZZ_CHECK(record.kind != JournalRecord::Kind::Begin ||
                       &record == &contents.records[0]);
        // Every path recovery acts on lies in the game folder, as one of the installer's own,
        // and the hidden names beside it are one component each.
        if (record.kind != JournalRecord::Kind::Begin &&
            record.kind != JournalRecord::Kind::Commit) {
            const auto relative = record.path.lexically_relative(game);
            KVX_FUZZ_CHECK(!relative.empty() && *relative.begin() != "..");
            KVX_FUZZ_CHECK(isJournalPathAllowed(relative, JournalPathRule::TextFile) ||
                           isJournalPathAllowed(relative, JournalPathRule::CarFolderOrBelow));
            for (const std::string& name : {record.temporaryName, record.keptName})
                KVX_FUZZ_CHECK(name.empty() ||
                               (name.front() == '.' && name.find('/') == std::string::npos &&
                                name.find('\\') == std::string::npos && name != ".."));
        }
        again += encodeRecord(record, game);
    }
    const JournalContents reread = decodeJournal(again, game);
    KVX_FUZZ_CHECK(!reread.unreadableFrom);
    KVX_FUZZ_CHECK(sameRecords(reread.records, contents.records));
    return 0;
}
