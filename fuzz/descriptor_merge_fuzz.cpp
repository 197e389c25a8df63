// An arbitrary info file merged into an arbitrary car descriptor: either a clear InstallError for
// a file too short to use, or the descriptor with every old line kept in order, the nine entry
// lines after the third, and nothing after the last line but the one CR LF of the write.
// The streamed merge that the install runs writes the same bytes, through buffers of any size.

#include "fuzz_support.h"

#include "texts/descriptor_merge.h"

using namespace kvx;
using namespace kvx::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Merged> merged =
        mergeBothWays({"Car_Descriptor.txt", &InfoEntries::descriptor, mergeDescriptor,
                       streamDescriptorMerge, 4, false},
                      bytesOf(data, size));
    if (!merged)
        return 0;
    const std::vector<std::string>& info = merged->info;
    const std::vector<std::string>& old = merged->old;

    // D1 D2 D3, an empty line, N1 ... N8, N9 joined with D4, D5 ... Dn; after a fourth and last
    // line the merge's own line end is followed by the write's, which reads as one empty line.
    std::vector<std::string> expected(old.begin(), old.begin() + 3);
    expected.push_back("");
    expected.insert(expected.end(), info.begin(), info.begin() + 8);
    expected.push_back(info[8] + old[3]);
    expected.insert(expected.end(), old.begin() + 4, old.end());
    if (old.size() == 4)
        expected.push_back("");

    checkWrittenLines(*merged, expected);
    return 0;
}
