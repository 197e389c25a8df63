/*
 * Checks how a car's two text entries are cut from an info file and spliced into the game's
 * descriptor and strings texts, byte for byte. One reader runs through the info file, so the
 * descriptor entry has to be taken before the strings entry. The descriptor entry goes in after
 * the old text's third line, the strings entry at the very head. Both merges run in memory and as
 * streams from a source to a sink, and the two ways must agree in their bytes, while the
 * descriptor merge must also agree in its errors.
 */
#include "game/car_info.h"
#include "texts/descriptor_merge.h"
#include "install_error.h"
#include "texts/strings_merge.h"
#include "test_support.h"
#include "texts/text_stream.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvx::test;

namespace {

// Begins with an empty line and has no line end after e9, so whatever the merge writes next
// continues on e9's line.
const std::string entryE = "\r\n" + joined(numbered("e", 9));

} // namespace

TEST(CarInfo, TakesNineThenTenLinesAndIgnoresTheRest) {
    std::vector<std::string> lines = numbered("a", 9);
    for (const std::string& line : numbered("b", 10))
        lines.push_back(line);
    lines.insert(lines.end(), {"c20", "c21", "c22", "c23", "c24", "c25"});
    LineReader info = readerOnText(crlfLines(lines));
    EXPECT_EQ(readDescriptorEntry(info), "\r\na1\r\na2\r\na3\r\na4\r\na5\r\na6\r\na7\r\na8\r\na9");
    EXPECT_EQ(readStringsEntry(info), "b1\r\nb2\r\nb3\r\nb4\r\nb5\r\nb6\r\nb7\r\nb8\r\nb9\r\nb10");

    // An empty ninth line still counts as a line: the entry then ends in the line end that follows
    // 8.
    LineReader emptyNinth = readerOnText(crlfLines({"1", "2", "3", "4", "5", "6", "7", "8", ""}));
    EXPECT_EQ(readDescriptorEntry(emptyNinth), "\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");

    LineReader twelve = readerOnText(crlfLines(numbered("a", 12)));
    // Called to move the reader on, its result unused: nine of the twelve lines go, and the three
    // left are too few for the ten of a strings entry.
    readDescriptorEntry(twelve);
    EXPECT_THROW(readStringsEntry(twelve), InstallError);
}

// With six old lines, c1 to c3 stay in front and c4 lands directly behind e9, as "e9c4", because
// the merge adds no line end after the entry.
TEST(DescriptorMerge, PutsTheEntryAfterTheThirdLineByteForByte) {
    EXPECT_EQ(mergedDescriptor(crlfLines(numbered("c", 6)), entryE),
              "c1\r\nc2\r\nc3\r\n\r\ne1\r\ne2\r\ne3\r\ne4\r\ne5\r\ne6\r\ne7\r\ne8\r\ne9c4\r\n"
              "c5\r\nc6\r\n");
}

TEST(DescriptorMerge, EdgesOfTheOldFile) {
    const std::string tail = "e1\r\ne2\r\ne3\r\ne4\r\ne5\r\ne6\r\ne7\r\ne8\r\ne9";
    struct Case {
        const char* name;
        std::string oldBytes;
        std::string expected;
    };
    // A text of exactly four lines gains an empty line at its end, and a last line without a line
    // end gets one. A lone CR ends a line but a lone LF does not, so the last case has five lines:
    // c1, c2, c3, "c4\nx" and c5. Line ends come out as CR LF, while the LF inside the fourth line
    // stays.
    const std::vector<Case> cases = {
        {"four lines", crlfLines(numbered("c", 4)), "c1\r\nc2\r\nc3\r\n\r\n" + tail + "c4\r\n\r\n"},
        {"no final line end", "c1\r\nc2\r\nc3\r\nc4\r\nc5",
         "c1\r\nc2\r\nc3\r\n\r\n" + tail + "c4\r\nc5\r\n"},
        {"empty lines survive", "c1\r\n\r\nc3\r\nc4\r\n\r\nc6\r\n\r\n",
         "c1\r\n\r\nc3\r\n\r\n" + tail + "c4\r\n\r\nc6\r\n\r\n"},
        {"bare CR and LF bytes", "c1\rc2\r\nc3\rc4\nx\r\nc5",
         "c1\r\nc2\r\nc3\r\n\r\n" + tail + "c4\nx\r\nc5\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mergedDescriptor(c.oldBytes, entryE), c.expected) << c.name;
}

TEST(DescriptorMerge, AnEmptyNinthEntryLineLeavesTheFourthLineOnItsOwn) {
    // Joining with an empty last element leaves the entry ending in CR LF after e8, so c4 starts a
    // line of its own and is not glued to e9.
    const std::string entry = "\r\n" + joined({"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", ""});
    EXPECT_EQ(mergedDescriptor(crlfLines(numbered("c", 5)), entry),
              "c1\r\nc2\r\nc3\r\n\r\ne1\r\ne2\r\ne3\r\ne4\r\ne5\r\ne6\r\ne7\r\ne8\r\nc4\r\nc5\r\n");
}

TEST(DescriptorMerge, FewerThanFourLinesIsAnError) {
    // A file whose lines end in LF alone is one line by the game's rules: the message says so.
    const std::string loneLf = "only line feeds (LF) as line ends; save it with Windows line ends "
                               "(CR LF)";
    // Three full lines are still too few, since the entry needs a fourth line to stand before. In
    // the last case the first line ends properly and the rest counts as one more, which makes two
    // lines, and the message is still the one about line feeds.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "fewer than four lines"},
        {"c1\r\n", "fewer than four lines"},
        {"c1\r\nc2\r\nc3\r\n", "fewer than four lines"},
        {"c1\nc2\nc3\nc4\nc5\n", loneLf},
        {"c1\r\nc2\nc3\nc4\n", loneLf},
    };
    for (const auto& [bytes, expected] : cases) {
        LineReader old = readerOnText(bytes, "Car_Descriptor.txt");
        try {
            mergeDescriptor(old, entryE);
            // Reached when the merge returns without throwing. It records the failure and goes on,
            // so the streamed merge below is tried for the same bytes too.
            ADD_FAILURE() << testing::PrintToString(bytes);
        } catch (const InstallError& error) {
            EXPECT_NE(error.description().find(expected), std::string::npos) << error.description();
        }
        // The streamed merge must refuse the same texts with the same words, here through a buffer
        // of two bytes, so that line ends and lines are spread over several reads.
        TextSource streamed = textSourceOn(bytes, "Car_Descriptor.txt", 2);
        // Drops whatever is written, as just the error matters here.
        TextSink sink = textSink([](std::string_view) {});
        try {
            streamDescriptorMerge(streamed, entryE, sink);
            ADD_FAILURE() << testing::PrintToString(bytes);
        } catch (const InstallError& error) {
            EXPECT_NE(error.description().find(expected), std::string::npos) << error.description();
        }
    }
}

TEST(StringsMerge, PutsTheEntryAtTheHeadWithOneEmptyLine) {
    // The entry has no line end after s10, so the merge supplies two: one closes s10, the other
    // makes the empty line before u1.
    const std::string entry = joined(numbered("s", 10));
    const std::string expected = "s1\r\ns2\r\ns3\r\ns4\r\ns5\r\ns6\r\ns7\r\ns8\r\ns9\r\ns10\r\n\r\n"
                                 "u1\r\nu2\r\n";
    EXPECT_EQ(mergedStrings("u1\r\nu2\r\n", entry), expected);
    EXPECT_EQ(mergedStrings("u1\r\nu2", entry), expected);
    // The lone CR after u1 becomes CR LF, and the empty line at the end of the old text is kept.
    EXPECT_EQ(mergedStrings("u1\ru2\r\n\r\n", entry),
              "s1\r\ns2\r\ns3\r\ns4\r\ns5\r\ns6\r\ns7\r\ns8\r\ns9\r\ns10\r\n\r\nu1\r\nu2\r\n\r\n");
    // An empty strings text is an error; it does not turn into a text of the entry alone.
    LineReader empty = readerOnText("");
    EXPECT_THROW(mergeStrings(empty, entry), InstallError);
}

// A byte order mark at the head of a game text stays at its head, and one at the head of the
// info file never reaches the game: in memory and streamed, through buffers of any size.
TEST(ByteOrderMark, StaysAtTheHeadOfAGameTextAndNeverComesFromTheInfoFile) {
    const std::string bom = "\xEF\xBB\xBF";
    // Two of the mark's three bytes, to show that a partial match is passed on and not swallowed.
    const std::string part = bom.substr(0, 2);
    LineReader info =
        readerOnText(bom + crlfLines(numbered("a", 9)) + crlfLines(numbered("b", 10)));
    const std::string descriptorEntry = readDescriptorEntry(info);
    const std::string stringsEntry = readStringsEntry(info);
    EXPECT_EQ(descriptorEntry, "\r\n" + joined(numbered("a", 9)));
    EXPECT_EQ(stringsEntry, joined(numbered("b", 10)));

    // The entry as it stands in a merged strings text, with the line end of its last line and the
    // empty line after it.
    const std::string strings = joined(numbered("b", 10)) + "\r\n\r\n";
    struct Case {
        std::string old;
        std::string descriptor; // the merged descriptor
        std::string us;         // the merged US strings file
    };
    // In the descriptor the mark simply stays before c1. In the strings text the entry goes in
    // between the mark and c1, whereas a partial mark stays attached to c1, behind the entry.
    const std::vector<Case> cases = {
        {bom + "c1\r\nc2\r\nc3\r\nc4\r\nc5\r\n",
         bom + "c1\r\nc2\r\nc3\r\n" + descriptorEntry + "c4\r\nc5\r\n",
         bom + strings + "c1\r\nc2\r\nc3\r\nc4\r\nc5\r\n"},
        // Only a whole mark counts; a part of one is the first line's own bytes.
        {part + "c1\r\nc2\r\nc3\r\nc4\r\nc5\r\n",
         part + "c1\r\nc2\r\nc3\r\n" + descriptorEntry + "c4\r\nc5\r\n",
         strings + part + "c1\r\nc2\r\nc3\r\nc4\r\nc5\r\n"},
        {"c1\r\nc2\r\nc3\r\nc4\r\nc5\r\n", "c1\r\nc2\r\nc3\r\n" + descriptorEntry + "c4\r\nc5\r\n",
         strings + "c1\r\nc2\r\nc3\r\nc4\r\nc5\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mergedDescriptor(c.old, descriptorEntry), c.descriptor);
        EXPECT_EQ(mergedStrings(c.old, stringsEntry), c.us);
        // Buffers of one and two bytes are smaller than the three-byte mark, so it has to be
        // recognised across several reads; 4096 holds each of these texts whole.
        for (const std::size_t buffer : {std::size_t(1), std::size_t(2), std::size_t(4096)}) {
            std::string out;
            TextSink sink = textSink([&](std::string_view bytes) { out += bytes; }, buffer);
            TextSource old = textSourceOn(c.old, "Car_Descriptor.txt", buffer);
            streamDescriptorMerge(old, descriptorEntry, sink);
            // The sink may still hold bytes in its buffer, so out is complete only after the
            // flush.
            flushSink(sink);
            EXPECT_EQ(out, c.descriptor) << buffer;
            // The same sink appends to out again for the strings merge, so the descriptor's bytes
            // have to go first.
            out.clear();
            TextSource us = textSourceOn(c.old, "Car_Strings_US.txt", buffer);
            streamStringsMerge(us, stringsEntry, sink);
            flushSink(sink);
            EXPECT_EQ(out, c.us) << buffer;
        }
    }
}
