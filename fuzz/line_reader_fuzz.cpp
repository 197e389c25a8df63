// Any bytes read as lines: the reader splits them as the line rules say, never reads past the
// end without saying so, and what it joins reads back as the same lines.

#include "fuzz_support.h"

#include "install_error.h"
#include "texts/line_reader.h"

using namespace kvx;
using namespace kvx::fuzz;

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += CRLF;
        text += lines[i];
    }
    return text;
}

bool readPastTheEndFails(LineReader& reader) {
    try {
        readLine(reader);
    } catch (const InstallError& error) {
        return !error.description().empty();
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(bytesOf(data, size));
    const std::vector<std::string> expected = referenceLines(bytes);

    LineReader reader = readerOnText(bytes);
    std::vector<std::string> lines;
    while (!atEnd(reader)) {
        lines.push_back(readLine(reader));
        KVX_FUZZ_CHECK(lines.back().find('\r') == std::string::npos);
    }
    KVX_FUZZ_CHECK(lines == expected);
    KVX_FUZZ_CHECK(readPastTheEndFails(reader));

    // Joining in two pieces, as the merges do, gives the same text as joining all at once.
    LineReader again = readerOnText(bytes);
    const std::size_t half = lines.size() / 2;
    std::string text = joinLines(again, half);
    if (!atEnd(again)) {
        if (half > 0)
            text += CRLF;
        text += readRestJoined(again);
    } else {
        KVX_FUZZ_CHECK(readPastTheEndFails(again));
    }
    KVX_FUZZ_CHECK(text == joined(lines));

    // A written file reads back as the lines it was made of; only an empty text gains its line.
    const std::string written = textFileBytes(text);
    KVX_FUZZ_CHECK(written.size() >= 2 && written.ends_with(CRLF));
    LineReader back = readerOnText(written);
    std::vector<std::string> reread;
    while (!atEnd(back))
        reread.push_back(readLine(back));
    KVX_FUZZ_CHECK(reread == (lines.empty() ? std::vector<std::string>{""} : lines));
    KVX_FUZZ_CHECK(written == crlfFile(reread));
    return 0;
}
