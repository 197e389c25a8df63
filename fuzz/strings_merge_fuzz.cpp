// An arbitrary info file merged into an arbitrary US strings file: either a clear InstallError
// for a file too short to use, or the ten strings lines, one empty line and every old line in
// order, with nothing after the last line but the one CR LF of the write.
// The streamed merge that the install runs writes the same bytes, through buffers of any size.

#include "fuzz_support.h"

#include "install_error.h"
#include "line_reader.h"
#include "strings_merge.h"

using namespace kvx;
using namespace kvx::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TwoFiles files = splitInput(bytesOf(data, size));
    const std::vector<std::string> info = referenceLines(withoutByteOrderMark(files.info));
    // A mark at the head of the game's text stays at the head, before the car's entry.
    const bool marked = files.game.starts_with(byteOrderMark);
    const std::vector<std::string> old = referenceLines(withoutByteOrderMark(files.game));

    const std::optional<InfoEntries> entries = readInfoEntries(files.info);
    if (!entries)
        return 0;
    const std::string& entry = entries->strings;

    LineReader usReader = readerOnText(files.game, "Car_Strings_US.txt");
    // The install streams the merge; it writes the same bytes and fails alike.
    const Streamed streamed = streamedMerge(streamStringsMerge, files.game, entry, "Car_Strings_US.txt",
                                            bufferSizeFor(bytesOf(data, size)));
    std::string merged;
    try {
        merged = mergeStrings(usReader, entry);
    } catch (const InstallError& error) {
        KVX_FUZZ_CHECK(!streamed.written && streamed.error == error.description());
        KVX_FUZZ_CHECK(old.empty());
        KVX_FUZZ_CHECK(error.description().find("Car_Strings_US.txt") != std::string::npos);
        return 0;
    }
    KVX_FUZZ_CHECK(!old.empty());

    std::vector<std::string> expected(info.begin() + 9, info.begin() + infoLineCount);
    expected.push_back("");
    expected.insert(expected.end(), old.begin(), old.end());
    if (marked)
        expected.front().insert(0, byteOrderMark);

    const std::string written = textFileBytes(merged);
    KVX_FUZZ_CHECK(streamed.written == written);
    KVX_FUZZ_CHECK(referenceLines(written) == expected);
    KVX_FUZZ_CHECK(written == crlfFile(expected));
    return 0;
}
