// An arbitrary info file merged into an arbitrary US strings file: either a clear InstallError
// for a file too short to use, or the ten strings lines, one empty line and every old line in
// order, with nothing after the last line but the one CR LF of the write.
// The streamed merge that the install runs writes the same bytes, through buffers of any size.

#include "fuzz_support.h"

#include "texts/strings_merge.h"

using namespace kvx;
using namespace kvx::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Merged> merged = mergeBothWays(
        {"Car_Strings_US.txt", &InfoEntries::strings, mergeStrings, streamStringsMerge, 1, true},
        bytesOf(data, size));
    if (!merged)
        return 0;
    std::vector<std::string> expected(merged->info.begin() + 9,
                                      merged->info.begin() + infoLineCount);
    expected.push_back("");
    expected.insert(expected.end(), merged->old.begin(), merged->old.end());
    // A mark at the head of the game's text stays at the head, before the car's entry.
    if (merged->marked)
        expected.front().insert(0, byteOrderMark);
    checkWrittenLines(*merged, expected);
    return 0;
}
