/*
 * Pins down the receipt kept in each car's folder: its exact bytes, what a reader accepts, and how
 * the next sequence number is drawn from the receipts of a game. Most tests start from one sample
 * receipt, turn it into bytes, and either read it back for equality or alter it to see it refused.
 * The later tests put receipts in temporary car folders, where the folder's name also decides
 * whether a receipt counts. The last ones hold the piecewise writer and the one-file-at-a-time
 * reader to the results of the versions that keep the whole receipt in memory.
 */
#include "cars/car_receipt.h"
#include "install_error.h"
#include "platform/fingerprint.h"
#include "texts/text_stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kvx;
using namespace kvx::test;

namespace {

// The values are picked for their edge cases: a lone LF inside a line, empty lines in the middle
// of an entry, a file of size zero and a percent sign in a path.
CarReceipt sampleReceipt() {
    CarReceipt receipt;
    receipt.carName = "Beetle";
    receipt.installedAt = "2026-03-01T12:00:05Z";
    receipt.sequence = 12;
    receipt.installerVersion = "1.0";
    // The first entry begins with an empty line. The receipt's bytes leave that line out and start
    // at a1, so reading has to put it back for the round trip to be equal.
    receipt.entries = {"\r\n" + joined({"a1", "a\n2", "", "", "", "", "", "", "a9"}),
                       joined(numbered("b", 10))};
    receipt.files = {{"Beetle.h", 3, 0x0123456789abcdefu},
                     {"textures/body 50%.dds", 0, 0xef46db3751d8e999u}};
    return receipt;
}

} // namespace

TEST(CarReceipt, VersionTwoIsWrittenByteForByteAndReadBack) {
    const CarReceipt receipt = sampleReceipt();
    const std::string bytes = receiptBytes(receipt);
    // Head fields come first, then the nine and the ten entry lines, then a count and one line per
    // file. Hashes take 16 lowercase hex digits with leading zeros kept, and the % of a path
    // becomes %25.
    EXPECT_EQ(bytes, "KVX car receipt 2\r\n"
                     "car Beetle\r\n"
                     "installed 2026-03-01T12:00:05Z\r\n"
                     "sequence 12\r\n"
                     "installer 1.0\r\n" +
                         crlfLines({"a1", "a\n2", "", "", "", "", "", "", "a9"}) +
                         crlfLines(numbered("b", 10)) +
                         "files 2\r\n"
                         "3 0123456789abcdef Beetle.h\r\n"
                         "0 ef46db3751d8e999 textures/body 50%25.dds\r\n");
    EXPECT_EQ(parseCarReceipt(bytes, "r"), receipt);
    // parseReceipt reads the same bytes but gives only the entries.
    EXPECT_EQ(parseReceipt(bytes, "r"), receipt.entries);
}

// Receipts are made of lines, so a line break inside a name has to be escaped, and % as well, or
// an escape could not be told from the name's own text.
TEST(CarReceipt, NamesWithLineBreaksComeBackWhole) {
    CarReceipt receipt = sampleReceipt();
    receipt.carName = "Two\nCars\r%";
    receipt.files = {{"a\rb/c\nd", 1, 1}};
    const std::string bytes = receiptBytes(receipt);
    EXPECT_NE(bytes.find("car Two%0ACars%0D%25\r\n"), std::string::npos);
    EXPECT_EQ(parseCarReceipt(bytes, "r"), receipt);
}

TEST(CarReceipt, VersionOneStaysReadable) {
    // Given bare entries, receiptBytes writes version 1, which has no car name, sequence or files.
    // Those fields come back empty or zero, and callers have to allow for that.
    const CarEntries entries{"\r\n" + joined(numbered("a", 9)), joined(numbered("b", 10))};
    const CarReceipt back = parseCarReceipt(receiptBytes(entries), "r");
    EXPECT_EQ(back.version, 1u);
    EXPECT_EQ(back.entries, entries);
    EXPECT_EQ(back.carName, "");
    EXPECT_EQ(back.sequence, 0u);
    EXPECT_TRUE(back.files.empty());
}

TEST(CarReceipt, DamagedOnesAreRefusedWithAWayForward) {
    const std::string good = receiptBytes(sampleReceipt());
    // Changes the first occurrence only. The searched text must be in the good receipt: otherwise
    // find gives npos and replace throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string bytes = good;
        bytes.replace(bytes.find(from), from.size(), to);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Most rows alter one thing in a good receipt, so a refusal can be traced to one rule. Cutting
    // 10 bytes ends the last line at "body 5", with no line end; "files 3" stands over two file
    // lines; "50%2" leaves %2. where two hex digits are needed. The path rows matter because
    // receipt paths are relative to the car folder and must not lead out of it.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 10)},
        {"a line too many", good + "extra\r\n"},
        {"a file fewer than counted", replaced("files 2", "files 3")},
        {"a car name that is a path", replaced("car Beetle", "car ../Beetle")},
        {"an empty car name", replaced("car Beetle", "car ")},
        {"a time of another form", replaced("2026-03-01T12:00:05Z", "2026-03-01 12:00:05")},
        {"a sequence with a leading zero", replaced("sequence 12", "sequence 012")},
        {"a negative sequence", replaced("sequence 12", "sequence -1")},
        {"a hash too short", replaced("0123456789abcdef", "0123456789abcde")},
        {"a hash in capitals", replaced("0123456789abcdef", "0123456789ABCDEF")},
        {"a size that is not a number", replaced("3 0123", "3x 0123")},
        {"a file out of the car folder", replaced("Beetle.h", "../../victim")},
        {"a file at a root", replaced("Beetle.h", "/etc/passwd")},
        {"a file with an empty component", replaced("Beetle.h", "a//b")},
        {"a bad escape", replaced("50%25", "50%2")},
        {"a field out of place", replaced("car Beetle\r\ninstalled", "installed")},
    };
    for (const Case& c : cases) {
        try {
            parseCarReceipt(c.bytes, "Beetle/.kvx-receipt");
            // Reached only when the damaged bytes were accepted.
            ADD_FAILURE() << c.name;
        } catch (const InstallError& error) {
            // The message has to name the receipt and point to --package as the way on.
            EXPECT_NE(error.description().find("Beetle/.kvx-receipt"), std::string::npos) << c.name;
            EXPECT_NE(error.description().find("--package"), std::string::npos) << c.name;
        }
    }
}

TEST(CarReceipt, TimesAndSequenceNumbers) {
    EXPECT_EQ(receiptTime(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00Z");
    // 1772366405 is 20513 days of 86400 seconds, which gives 2026-03-01, plus 43205 seconds, which
    // gives 12:00:05.
    EXPECT_EQ(receiptTime(std::chrono::system_clock::time_point{std::chrono::seconds(1772366405)}),
              "2026-03-01T12:00:05Z");
    EXPECT_TRUE(isReceiptTime("2026-03-01T12:00:05Z"));
    // In turn: nothing, no final Z, a trailing space, and a letter where a digit belongs.
    for (const char* bad :
         {"", "2026-03-01T12:00:05", "2026-03-01T12:00:05Z ", "x026-03-01T12:00:05Z"})
        EXPECT_FALSE(isReceiptTime(bad)) << bad;

    // The next number is one above the highest, starting at 1 when there is none. Here 12 and 40
    // give 41, and a version 1 receipt adds nothing.
    EXPECT_EQ(nextSequence({}), 1u);
    CarReceipt a = sampleReceipt();
    CarReceipt b = sampleReceipt();
    CarReceipt old;
    old.version = 1;
    b.sequence = 40;
    EXPECT_EQ(nextSequence({a, b, old}), 41u);
    EXPECT_EQ(nextSequence({old}), 1u);
}

TEST(CarReceipt, AReceiptBelongsToTheFolderItNames) {
    TempDir game;
    const fs::path cars = game.path / "assets" / "cars";
    const CarReceipt receipt = sampleReceipt();
    // cp -a Beetle BeetleTuned: the copy holds Beetle's receipt.
    writeBytes(cars / "Beetle" / ".kvx-receipt", receiptBytes(receipt));
    writeBytes(cars / "BeetleTuned" / ".kvx-receipt", receiptBytes(receipt));
    // A version 1 receipt names no car, so there is nothing to compare with the folder and it
    // counts as found.
    writeBytes(cars / "Old" / ".kvx-receipt", receiptBytes(receipt.entries));
    // Only the heading is there, so it cannot be read, yet hasReceipt still says true: that answer
    // does not promise a readable receipt.
    writeBytes(cars / "Broken" / ".kvx-receipt", "KVX car receipt 2\r\n");
    fs::create_directories(cars / "Bare");

    struct Case {
        const char* folder;
        ReceiptReading::Kind kind;
        bool hasReceipt;
        // An empty text is found in any string, so those rows check nothing about the problem.
        const char* problemNames; // a text the problem holds
    };
    const std::vector<Case> cases = {
        {"Beetle", ReceiptReading::Kind::Found, true, ""},
        {"BeetleTuned", ReceiptReading::Kind::OtherCar, false, "receipt of Beetle"},
        {"Old", ReceiptReading::Kind::Found, true, ""},
        {"Broken", ReceiptReading::Kind::Damaged, true, "--package"},
        {"Bare", ReceiptReading::Kind::None, false, ""},
    };
    for (const Case& c : cases) {
        const ReceiptReading reading = readCarReceipt(cars / c.folder);
        EXPECT_EQ(reading.kind, c.kind) << c.folder;
        EXPECT_EQ(hasReceipt(cars / c.folder), c.hasReceipt) << c.folder;
        EXPECT_NE(reading.problem.find(c.problemNames), std::string::npos) << c.folder;
    }
    EXPECT_EQ(readReceipt(cars / "Beetle"), receipt.entries);
    // A receipt of another car reads as no receipt at all, while a damaged one throws; callers
    // have to handle the two differently.
    EXPECT_EQ(readReceipt(cars / "BeetleTuned"), std::nullopt);
    EXPECT_THROW(readReceipt(cars / "Broken"), InstallError);
}

// The next install's number from the receipts' heads: only a car's own version 2 receipt counts.
TEST(CarReceipt, TheNextSequenceComesFromTheHeadsOfTheCarsOwnReceipts) {
    TempDir game;
    const fs::path cars = game.path / "assets" / "cars";
    fs::create_directories(cars);
    EXPECT_EQ(nextSequenceInGame(cars), 1u);
    auto receiptOf = [](const std::string& car, std::uint64_t sequence) {
        CarReceipt receipt = sampleReceipt();
        receipt.carName = car;
        receipt.sequence = sequence;
        return receiptBytes(receipt);
    };
    writeBytes(cars / "Beetle" / ".kvx-receipt", receiptOf("Beetle", 7));
    // Its name is written as 50%25 Beetle in the file, so the text there differs from the folder's
    // name until it is unescaped.
    writeBytes(cars / "50% Beetle" / ".kvx-receipt", receiptOf("50% Beetle", 3));
    // Copied with cp -a: the copy names another car, so its number is not this folder's.
    writeBytes(cars / "BeetleTuned" / ".kvx-receipt", receiptOf("Beetle", 90));
    writeBytes(cars / "Old" / ".kvx-receipt", receiptBytes(sampleReceipt().entries));
    // The first 60 bytes end exactly after the installed line (19 + 9 + 32), so the sequence line
    // is gone.
    writeBytes(cars / "Cut" / ".kvx-receipt", receiptOf("Cut", 95).substr(0, 60));
    // The sequence line itself is well formed, but "now" is not a receipt time, so 96 must not
    // count.
    writeBytes(cars / "Damaged" / ".kvx-receipt",
               "KVX car receipt 2\r\ncar Damaged\r\ninstalled now\r\nsequence 96\r\n");
    writeBytes(cars / "Gone" / "Gone.h", "");
    // The installer's own hidden folder, mid-change, is no car.
    writeBytes(cars / ".kvx-removing" / ".kvx-receipt", receiptOf(".kvx-removing", 97));
    // A folder in the receipt's place is passed over and does not stop the search.
    fs::create_directories(cars / "Folder" / ".kvx-receipt");
    // Beetle's 7 is the highest that counts. Each receipt to be ignored has a higher number, so
    // counting one by mistake would give 91 or more.
    EXPECT_EQ(nextSequenceInGame(cars), 8u);
    // A long receipt is read no further than its head.
    CarReceipt big = sampleReceipt();
    big.carName = "Big";
    big.sequence = 40;
    big.files.assign(2000, {"a file of a long name, many times over.dds", 1, 2});
    writeBytes(cars / "Big" / ".kvx-receipt", receiptBytes(big));
    EXPECT_EQ(nextSequenceInGame(cars), 41u);
}

// A receipt is read back at any size an install writes: 24,000 long paths make 18 MB.
TEST(CarReceipt, AReceiptOfManyLongNamedFilesReadsBackWhole) {
    TempDir game;
    const fs::path folder = game.path / "Beetle";
    CarReceipt receipt = sampleReceipt();
    const std::string component(250, 'n');
    // Each path has about 757 characters and its line about 778 bytes, so 24,000 of them pass the
    // 17 MiB asserted below.
    for (int i = 0; i < 24000; ++i)
        receipt.files.push_back(
            {component + "/" + component + "/" + component + "/" + std::to_string(i), 1, 2});
    const std::string bytes = receiptBytes(receipt);
    ASSERT_GT(bytes.size(), 17u << 20);
    writeBytes(folder / ".kvx-receipt", bytes);
    const ReceiptReading reading = readCarReceipt(folder);
    EXPECT_EQ(reading.kind, ReceiptReading::Kind::Found) << reading.problem;
    EXPECT_EQ(reading.receipt, receipt);
    // Cut inside its last line, it is damaged, not a receipt of a shorter path.
    writeBytes(folder / ".kvx-receipt", bytes.substr(0, bytes.size() - 4));
    // The four bytes cut are the CR LF and the last two digits of 23999. What remains ends in
    // /239, a plausible path, so only the missing line end gives the damage away.
    EXPECT_EQ(readCarReceipt(folder).kind, ReceiptReading::Kind::Damaged);
}

// An install's receipt, written in pieces as it is formed, is the same bytes as the receipt held
// whole, its files in the order of their paths, wherever the pieces end: one line at a time, a
// few, or all in one.
TEST(CarReceipt, AReceiptWrittenInPiecesIsTheSameBytes) {
    // The sample's own two files are still in this receipt when the paths and contents are passed
    // beside it; the comparison below shows that they are not written.
    CarReceipt receipt = sampleReceipt();
    std::vector<std::string> paths;
    std::vector<Fingerprint> contents;
    for (int i = 0; i < 500; ++i) {
        // 37 and 500 have no common factor, so each number from 0 to 499 comes up once, out of
        // order: 0, 37, 74 and so on. Every seventh path has a % that needs escaping.
        paths.push_back("part" + std::to_string((i * 37) % 500) + (i % 7 == 0 ? " 50%.dds" : ".dds"));
        // The product wraps modulo 2^64, which is defined for unsigned integers, and spreads the
        // hashes over all 16 digits.
        contents.push_back({std::uint64_t(i), std::uint64_t(i) * 0x9e3779b97f4a7c15u});
    }
    const std::string whole = receiptBytes(receipt, paths, contents);
    receipt.files.clear();
    // Indices are sorted, not the paths themselves, so that each path keeps its own size and hash.
    std::vector<std::size_t> byPath(paths.size());
    for (std::size_t i = 0; i < byPath.size(); ++i)
        byPath[i] = i;
    // The order is by bytes, not by number: part10.dds comes before part2.dds.
    std::sort(byPath.begin(), byPath.end(),
              [&](std::size_t a, std::size_t b) { return paths[a] < paths[b]; });
    for (const std::size_t i : byPath)
        receipt.files.push_back({paths[i], contents[i].size, contents[i].hash});
    EXPECT_EQ(whole, receiptBytes(receipt));
    for (const std::size_t bufferSize : {std::size_t(1), std::size_t(100), std::size_t(4096),
                                         std::size_t(1) << 20}) {
        std::string written;
        std::size_t pieces = 0;
        TextSink sink = textSink(
            [&](std::string_view piece) {
                written += piece;
                ++pieces;
            },
            bufferSize);
        writeReceipt(sink, receipt, paths, contents);
        // Without this, the end of the receipt could stay in the buffer and be missing from the
        // written text.
        flushSink(sink);
        EXPECT_EQ(written, whole) << "buffer of " << bufferSize;
        // The 1 MiB buffer holds the whole receipt, so more than one piece is asked for only with
        // the smaller ones.
        if (bufferSize < whole.size()) {
            EXPECT_GT(pieces, 1u) << "buffer of " << bufferSize;
        }
    }
}

// Handed one at a time, the files come in the receipt's order and none is kept; a failure of the
// reader's own while it is handed one goes on as raised, never taken for a damaged receipt.
TEST(CarReceipt, ItsFilesAreHandedOneAtATime) {
    TempDir game;
    const fs::path folder = game.path / "Beetle";
    const CarReceipt receipt = sampleReceipt();
    writeBytes(folder / ".kvx-receipt", receiptBytes(receipt));
    std::vector<ReceiptFile> handed;
    // With a function to take the files, the reading still returns the head and entries, but its
    // list of files stays empty.
    const ReceiptReading reading =
        readCarReceipt(folder, [&](ReceiptFile&& file) { handed.push_back(std::move(file)); });
    EXPECT_EQ(reading.kind, ReceiptReading::Kind::Found) << reading.problem;
    EXPECT_EQ(handed, receipt.files);
    EXPECT_TRUE(reading.receipt.files.empty());
    EXPECT_EQ(reading.receipt.entries, receipt.entries);
    try {
        (void)readCarReceipt(folder, [](ReceiptFile&&) { throw InstallError("Cannot read x."); });
        ADD_FAILURE() << "the failure was not raised";
    } catch (const InstallError& error) {
        // The text must match exactly: no receipt name or --package advice may be added to the
        // caller's own error.
        EXPECT_EQ(error.description(), "Cannot read x.");
    }
}
