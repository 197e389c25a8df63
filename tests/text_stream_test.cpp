#include "change/side_names.h"
#include "texts/descriptor_merge.h"
#include "install_error.h"
#include "texts/line_reader.h"
#include "texts/merged_text.h"
#include "texts/strings_merge.h"
#include "test_support.h"
#include "texts/text_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

using namespace kvx;

namespace {

// What a merge gave: the written bytes, or the description of its error.
struct Result {
    std::optional<std::string> bytes;
    std::string error;
    bool operator==(const Result&) const = default;
};

template <typename Merge>
Result inMemory(Merge merge, const std::string& old, const std::string& entry) {
    LineReader reader = readerOnText(old, "Game.txt");
    try {
        return {textFileBytes(merge(reader, entry)), {}};
    } catch (const InstallError& error) {
        return {std::nullopt, error.description()};
    }
}

template <typename Merge>
Result streamed(Merge merge, const std::string& old, const std::string& entry,
                std::size_t sourceBuffer, std::size_t sinkBuffer) {
    TextSource source = textSourceOn(old, "Game.txt", sourceBuffer);
    std::string written;
    TextSink sink = textSink([&](std::string_view bytes) { written += bytes; }, sinkBuffer);
    try {
        merge(source, entry, sink);
        flushSink(sink);
        return {written, {}};
    } catch (const InstallError& error) {
        return {std::nullopt, error.description()};
    }
}

// Text made mostly of line ends and few other bytes, so that lone CRs, lone LFs, CR LFs split
// across buffers and files without a final line end all come up often.
std::string randomText(std::mt19937& random, std::size_t maxLength) {
    static const char alphabet[] = {'\r', '\n', 'a', 'b', '\r', '\n', '\0'};
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::string text(length(random), ' ');
    for (char& c : text)
        c = alphabet[pick(random)];
    return text;
}

void expectSameAsInMemory(const std::string& old, const std::string& entry, std::size_t sourceBuffer,
                          std::size_t sinkBuffer) {
    EXPECT_EQ(streamed(streamDescriptorMerge, old, entry, sourceBuffer, sinkBuffer),
              inMemory(mergeDescriptor, old, entry));
    EXPECT_EQ(streamed(streamStringsMerge, old, entry, sourceBuffer, sinkBuffer),
              inMemory(mergeStrings, old, entry));
}

} // namespace

// The streamed merges write exactly the bytes of the in-memory merges, and fail alike.
TEST(StreamedMerge, GivesTheBytesOfTheInMemoryMergeOnRandomTexts) {
    std::mt19937 random(20261220);
    std::uniform_int_distribution<std::size_t> bufferSize(1, 9);
    for (int i = 0; i < 20000; ++i) {
        const std::string old = randomText(random, 40);
        const std::string entry = randomText(random, 12);
        const std::size_t sourceBuffer = bufferSize(random);
        const std::size_t sinkBuffer = bufferSize(random);
        SCOPED_TRACE(::testing::Message() << "old " << ::testing::PrintToString(old) << " entry "
                                          << ::testing::PrintToString(entry) << " buffers "
                                          << sourceBuffer << "/" << sinkBuffer);
        expectSameAsInMemory(old, entry, sourceBuffer, sinkBuffer);
        if (HasFailure())
            return;
    }
}

// Line ends at and across every place a buffer can end.
TEST(StreamedMerge, LineEndsAtEveryBufferBoundary) {
    const std::string entry = "\r\nn1\r\nn2";
    for (const std::string old :
         {"d1\r\nd2\r\nd3\r\nd4\r\nd5\r\n", "d1\rd2\rd3\rd4\rd5\r", "d1\nd2\r\r\n\rd4\r\n\nd5",
          "\r\r\r\r\r", "\r\n\r\n\r\n\r\n", "a\r\nb\rc\nd\r\ne\n", "d1\r\nd2\r\nd3\r\nd4"}) {
        for (std::size_t source = 1; source <= old.size() + 1; ++source)
            for (std::size_t sink : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(64)}) {
                SCOPED_TRACE(::testing::PrintToString(old) + " buffers " + std::to_string(source) +
                             "/" + std::to_string(sink));
                expectSameAsInMemory(old, entry, source, sink);
            }
    }
}

// A text many times the size of the buffers, as a game file is.
TEST(StreamedMerge, ABigTextThroughTheInstallsBuffers) {
    std::mt19937 random(7);
    std::string old;
    while (old.size() < 3 * textBufferSize)
        old += randomText(random, 200) + "line of a typical length\r\n";
    expectSameAsInMemory(old, "\r\ne1\r\ne2", textBufferSize, textBufferSize);
}

// The install's merge into a temporary file: its bytes are those of the in-memory merge, and its
// fingerprints, taken beside it while it runs, those of the old file whole and of what it wrote,
// over a text of many buffers and one too short to merge (which leaves no temporary file).
TEST(StreamedMerge, TheInstallsMergeIntoATemporaryFileFingerprintsTheOldAndTheNewBytes) {
    std::mt19937 random(11);
    std::string big;
    while (big.size() < bigTextSize + 2 * bigTextBufferSize + 12345)
        big += randomText(random, 200) + "line of a typical length\r\n";
    kvx::test::TempDir dir;
    const std::filesystem::path file = dir.path / "Car_Descriptor.txt";
    for (const std::string& old :
         {big, std::string("d1\r\nd2\r\nd3\r\nd4"), std::string("d1\r\nd2")}) {
        SCOPED_TRACE(old.size());
        kvx::test::writeBytes(file, old);
        Replacement replacement = prepareReplacement(file);
        replacement.temporary = temporaryNameFor(replacement.target);
        const Result expected = inMemory(mergeDescriptor, old, "\r\ne1\r\ne2");
        if (!expected.bytes) {
            EXPECT_THROW(writeMerged(replacement, streamDescriptorMerge, "\r\ne1\r\ne2"),
                         InstallError);
            EXPECT_FALSE(std::filesystem::exists(replacement.temporary));
            continue;
        }
        const MergedContents contents =
            writeMerged(replacement, streamDescriptorMerge, "\r\ne1\r\ne2");
        EXPECT_EQ(kvx::test::readBytes(replacement.temporary), *expected.bytes);
        EXPECT_EQ(contents.oldContent, fingerprintOf(old));
        EXPECT_EQ(contents.newContent, fingerprintOf(*expected.bytes));
        EXPECT_EQ(kvx::test::readBytes(file), old);
        std::filesystem::remove(replacement.temporary);
    }
}

// No bytes at all (a view of nothing, not even an empty string's buffer) are an empty text: at
// its end at once, with no line to copy, and nothing put into a sink writes nothing.
TEST(TextStream, NoBytesAtAllAreAnEmptyText) {
    TextSource source = textSourceOn({});
    EXPECT_TRUE(atEnd(source));
    std::string written;
    TextSink sink = textSink([&](std::string_view bytes) { written += bytes; }, 4);
    put(sink, {});
    EXPECT_THROW(copyRemainingLines(source, sink), InstallError);
    flushSink(sink);
    EXPECT_EQ(written, "");
}
