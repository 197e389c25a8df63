/*
 * Moves text from a fill function to a drain function through two buffers, and writes the line
 * ends it finds as CR LF. Only a CR ends a line here; an LF without one passes through as an
 * ordinary byte. Reading goes through atEnd, which may overwrite the source's buffer, so bytes are
 * put into the sink before it is asked again. Bytes given to put may stay in the sink until
 * flushSink, which the caller runs last. skipByteOrderMark comes before any copying.
 */
#include "texts/text_stream.h"

#include "install_error.h"
#include "texts/line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kvx {

TextSource textSource(std::function<std::size_t(char*, std::size_t)> fill,
                      std::filesystem::path nameForErrors, std::size_t bufferSize) {
    TextSource source;
    source.fill = std::move(fill);
    source.path = std::move(nameForErrors);
    // At least one byte, since a fill asked for none would return 0, which atEnd takes for the end
    // of the text.
    source.buffer.resize(std::max<std::size_t>(bufferSize, 1));
    return source;
}

TextSource textSourceOn(std::string_view bytes, std::filesystem::path nameForErrors,
                        std::size_t bufferSize) {
    auto fill = [bytes](char* into, std::size_t size) mutable {
        const std::size_t n = std::min(size, bytes.size());
        std::copy_n(bytes.data(), n, into);
        // The lambda's own view shrinks by what was served, so once it is empty the fill returns
        // 0.
        bytes.remove_prefix(n);
        return n;
    };
    return textSource(std::move(fill), std::move(nameForErrors), bufferSize);
}

TextSink textSink(std::function<void(std::string_view)> drain, std::size_t bufferSize) {
    TextSink sink;
    sink.drain = std::move(drain);
    sink.buffer.resize(std::max<std::size_t>(bufferSize, 1));
    return sink;
}

// Refills the buffer only when all of it has been taken, so false means that buffer[begin] can be
// read. Once a fill has returned 0, finished keeps later calls from filling again.
bool atEnd(TextSource& source) {
    if (source.begin < source.end)
        return false;
    if (source.finished)
        return true;
    const std::size_t n = source.fill(source.buffer.data(), source.buffer.size());
    source.begin = 0;
    source.end = n;
    source.finished = n == 0;
    return source.finished;
}

void put(TextSink& sink, std::string_view bytes) {
    // Flushing first keeps the bytes in order. With a buffer of 8 and 6 used, 2 more bytes fit and
    // wait; 3 more send the 6 out first.
    if (sink.used + bytes.size() > sink.buffer.size())
        flushSink(sink);
    // A piece as big as the buffer goes straight through, without a copy.
    if (bytes.size() >= sink.buffer.size()) {
        sink.drain(bytes);
        return;
    }
    std::copy_n(bytes.data(), bytes.size(), sink.buffer.data() + sink.used);
    sink.used += bytes.size();
}

void flushSink(TextSink& sink) {
    if (sink.used == 0)
        return;
    sink.drain(std::string_view(sink.buffer.data(), sink.used));
    sink.used = 0;
}

namespace {

std::string_view between(const char* from, const char* to) {
    return std::string_view(from, std::size_t(to - from));
}

} // namespace

bool skipByteOrderMark(TextSource& source) {
    std::string head;
    // Byte by byte, because a small buffer can split the mark over several fills.
    while (head.size() < byteOrderMark.size() && byteOrderMark.starts_with(head) && !atEnd(source))
        head += source.buffer[source.begin++];
    if (head == byteOrderMark)
        return true;
    // Not one: what was taken goes back in front of the rest, through the source's own fill.
    std::string back =
        head + std::string(source.buffer.data() + source.begin, source.buffer.data() + source.end);
    source.begin = source.end = 0;
    if (back.empty())
        return false;
    // A text shorter than the mark has already reached its end here; without this reset atEnd
    // would never serve the bytes put back.
    source.finished = false;
    auto fill = [back = std::move(back), served = std::size_t(0),
                 rest = std::move(source.fill)](char* into, std::size_t size) mutable {
        if (served == back.size())
            return rest(into, size);
        const std::size_t n = std::min(size, back.size() - served);
        std::copy_n(back.data() + served, n, into);
        served += n;
        return n;
    };
    source.fill = std::move(fill);
    return false;
}

void copyLine(TextSource& source, TextSink& sink) {
    if (atEnd(source))
        throw InstallError(
            pastTheEndDescription(source.path, source.linesRead, source.loneLineFeedSeen));
    const auto passOn = [&](std::string_view piece) {
        if (piece.find('\n') != std::string_view::npos)
            source.loneLineFeedSeen = true;
        put(sink, piece);
    };
    do {
        const char* const data = source.buffer.data();
        const char* const begin = data + source.begin;
        const char* const end = data + source.end;
        const char* const cr = static_cast<const char*>(std::memchr(begin, '\r', end - begin));
        if (cr == nullptr) {
            passOn(between(begin, end));
            source.begin = source.end;
            // In a do-while this goes to the condition, which refills the buffer, so a line may
            // span any number of buffers.
            continue;
        }
        passOn(between(begin, cr));
        source.begin = std::size_t(cr - data) + 1;
        // The LF of a CR LF may be the first byte of the next buffer.
        if (!atEnd(source) && source.buffer[source.begin] == '\n')
            ++source.begin;
        break;
    } while (!atEnd(source));
    put(sink, CRLF);
    ++source.linesRead;
}

void copyRemainingLines(TextSource& source, TextSink& sink) {
    if (atEnd(source))
        throw InstallError(pastTheEndDescription(source.path, source.linesRead));
    // Every line end becomes CR LF: a CR LF stays as it is and a lone CR gains its LF. A line
    // without a line end can only be the last, and gains CR LF.
    bool afterCr = false; // the last byte passed on was a CR, whose LF may follow in the next buffer
    bool lineEnded = false;
    while (!atEnd(source)) {
        const char* const data = source.buffer.data();
        const char* p = data + source.begin;
        const char* const end = data + source.end;
        const char* run = p;
        if (afterCr) {
            afterCr = false;
            // The LF that completes the pair stays in this buffer's run; otherwise the missing LF
            // goes out before the run.
            if (*p == '\n')
                ++p;
            else
                put(sink, "\n");
        }
        lineEnded = p == end;
        while (p < end) {
            const char* const cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
            if (cr == nullptr) {
                lineEnded = false;
                break;
            }
            if (cr + 1 == end) {
                afterCr = true;
                lineEnded = true;
                break;
            }
            p = cr + 1;
            if (*p == '\n') {
                ++p;
                lineEnded = p == end;
                continue;
            }
            // The run up to and including the lone CR goes out, then its LF. For "a\rb\r\nc" the
            // puts are "a\r", "\n", "b\r\nc" and a final CRLF.
            put(sink, between(run, p));
            put(sink, "\n");
            run = p;
            lineEnded = false;
        }
        put(sink, between(run, end));
        source.begin = source.end;
    }
    // A text whose last byte is a CR lacks only the LF.
    if (afterCr)
        put(sink, "\n");
    else if (!lineEnded)
        put(sink, CRLF);
}

} // namespace kvx
