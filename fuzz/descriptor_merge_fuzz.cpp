// An arbitrary info file merged into an arbitrary car descriptor: either a clear InstallError for
// a file too short to use, or the descriptor with every old line kept in order, the nine entry
// lines after the third, and nothing after the last line but the one CR LF of the write.
// The streamed merge that the install runs writes the same bytes, through buffers of any size.

#include "fuzz_support.h"

#include "descriptor_merge.h"
#include "install_error.h"
#include "line_reader.h"

using namespace kvx;
using namespace kvx::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TwoFiles files = splitInput(bytesOf(data, size));
    const std::vector<std::string> info = referenceLines(withoutByteOrderMark(files.info));
    const std::vector<std::string> old = referenceLines(files.game);

    const std::optional<InfoEntries> entries = readInfoEntries(files.info);
    if (!entries)
        return 0;
    const std::string& entry = entries->descriptor;

    LineReader oldReader = readerOnText(files.game, "Car_Descriptor.txt");
    // The install streams the merge; it writes the same bytes and fails alike.
    const Streamed streamed = streamedMerge(streamDescriptorMerge, files.game, entry, "Car_Descriptor.txt",
                                            bufferSizeFor(bytesOf(data, size)));
    std::string merged;
    try {
        merged = mergeDescriptor(oldReader, entry);
    } catch (const InstallError& error) {
        KVX_FUZZ_CHECK(!streamed.written && streamed.error == error.description());
        KVX_FUZZ_CHECK(old.size() < 4);
        KVX_FUZZ_CHECK(error.description().find("Car_Descriptor.txt") != std::string::npos);
        return 0;
    }
    KVX_FUZZ_CHECK(old.size() >= 4);

    // D1 D2 D3, an empty line, N1 ... N8, N9 joined with D4, D5 ... Dn; after a fourth and last
    // line the merge's own line end is followed by the write's, which reads as one empty line.
    std::vector<std::string> expected(old.begin(), old.begin() + 3);
    expected.push_back("");
    expected.insert(expected.end(), info.begin(), info.begin() + 8);
    expected.push_back(info[8] + old[3]);
    expected.insert(expected.end(), old.begin() + 4, old.end());
    if (old.size() == 4)
        expected.push_back("");

    const std::string written = textFileBytes(merged);
    KVX_FUZZ_CHECK(streamed.written == written);
    KVX_FUZZ_CHECK(referenceLines(written) == expected);
    KVX_FUZZ_CHECK(written == crlfFile(expected));
    return 0;
}
