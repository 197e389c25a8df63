// One strings merge of a game text file, as the install writes it (less the journal's records):
// streamed from the file into a temporary file beside it, which then takes its place.
//   kvx_merge_probe FILE [--alone]    (--alone: the merge without the journal's fingerprints)

#include "change/side_names.h"
#include "platform/file_system.h"
#include "install_error.h"
#include "texts/merged_text.h"
#include "texts/strings_merge.h"
#include "texts/text_stream.h"

#include <cstdio>

using namespace kvx;

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kvx_merge_probe FILE [--alone]\n");
        return 2;
    }
    const bool fingerprinted = argc == 2;
    const std::filesystem::path file = argv[1];
    const std::string_view entry = "s1\r\ns2\r\ns3\r\ns4\r\ns5\r\ns6\r\ns7\r\ns8\r\ns9\r\ns10";
    try {
        Replacement replacement = prepareReplacement(file);
        replacement.temporary = temporaryNameFor(replacement.target);
        if (fingerprinted) {
            // The install's own code, fingerprints and all.
            (void)writeMerged(replacement, streamStringsMerge, entry);
        } else {
            // The same merge through the same buffers, with nothing else.
            FileReader reader = openFileReader(file);
            const std::size_t bufferSize = mergeBufferSize(reader.sizeWhenOpened);
            ReplacementWriter writer = openReplacement(replacement);
            auto readOld = [&](char* into, std::size_t size) {
                return readSome(reader, into, size);
            };
            auto writeNew = [&](std::string_view bytes) { writeToReplacement(writer, bytes); };
            TextSource old = textSource(readOld, file, bufferSize);
            TextSink sink = textSink(writeNew, bufferSize);
            streamStringsMerge(old, entry, sink);
            flushSink(sink);
            finishReplacement(writer);
        }
        completeReplacement(replacement);
    } catch (const InstallError& error) {
        std::fprintf(stderr, "%s\n", error.description().c_str());
        return 1;
    }
    return 0;
}
