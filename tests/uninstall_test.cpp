#include "cars/car_receipt.h"
#include "texts/descriptor_merge.h"
#include "install_error.h"
#include "texts/strings_merge.h"
#include "test_support.h"
#include "cars/uninstall.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kvx;
using namespace kvx::test;

namespace {

std::string descriptorEntry(const std::string& prefix, std::string ninth) {
    std::vector<std::string> lines = numbered(prefix, 8);
    lines.push_back(std::move(ninth));
    return "\r\n" + joined(lines);
}

} // namespace

// Entries of cars installed one after another come out in any order, each leaving the bytes of
// the installs that remain.
TEST(Uninstall, RemovesEitherOfTwoStackedEntriesByteForByte) {
    const std::string game = crlfLines(numbered("c", 6));
    struct Case {
        const char* name;
        std::string first, second;
    };
    const std::vector<Case> cases = {
        {"ninth lines set", descriptorEntry("a", "a9"), descriptorEntry("e", "e9")},
        {"ninth lines empty", descriptorEntry("a", ""), descriptorEntry("e", "")},
        {"same entry twice", descriptorEntry("a", "a9"), descriptorEntry("a", "a9")},
    };
    for (const Case& c : cases) {
        const std::string both = mergedDescriptor(mergedDescriptor(game, c.first), c.second);
        EXPECT_EQ(removeDescriptorEntry(both, c.first), mergedDescriptor(game, c.second)) << c.name;
        EXPECT_EQ(removeDescriptorEntry(both, c.second), mergedDescriptor(game, c.first)) << c.name;
        EXPECT_EQ(removeDescriptorEntry(mergedDescriptor(game, c.first), c.first), game) << c.name;
    }

    const std::string us = crlfLines({"u1", "u2"});
    const std::string s = joined(numbered("s", 10));
    const std::string t = joined(numbered("t", 10));
    const std::string both = mergedStrings(mergedStrings(us, s), t);
    EXPECT_EQ(removeStringsEntry(both, s), mergedStrings(us, t));
    EXPECT_EQ(removeStringsEntry(both, t), mergedStrings(us, s));
    EXPECT_EQ(removeStringsEntry(mergedStrings(us, s), s), us);
}

TEST(Uninstall, AnEntryNotThereExactlyIsNotFound) {
    const std::string game = crlfLines(numbered("c", 6));
    const std::string entry = descriptorEntry("a", "a9");
    std::string edited = mergedDescriptor(game, entry);
    edited.replace(edited.find("a5"), 2, "a5 faster");
    EXPECT_EQ(removeDescriptorEntry(edited, entry), std::nullopt);
    EXPECT_EQ(removeDescriptorEntry(game, entry), std::nullopt);
    // Lines 1 to 3 are never part of an entry, even when they hold its bytes.
    EXPECT_EQ(removeDescriptorEntry("x" + entry + "\r\nc2\r\n", entry), std::nullopt);

    const std::string s = joined(numbered("s", 10));
    EXPECT_EQ(removeStringsEntry(crlfLines({"u1"}), s), std::nullopt);
    // Only whole lines count: "xs1" is not the line "s1".
    EXPECT_EQ(removeStringsEntry("x" + s + "\r\n\r\nu1\r\n", s), std::nullopt);
    // The empty line after the entry is part of what the install added.
    EXPECT_EQ(removeStringsEntry(s + "\r\nu1\r\n", s), std::nullopt);
}

TEST(Uninstall, TheReceiptComesBackAsWrittenAndADamagedOneIsRefused) {
    const CarEntries entries{"\r\n" + joined({"a1", "a\n2", "", "", "", "", "", "", ""}),
                             joined(numbered("b", 10))};
    const std::string bytes = receiptBytes(entries);
    EXPECT_EQ(bytes, "KVX car receipt 1\r\n" +
                         crlfLines({"a1", "a\n2", "", "", "", "", "", "", ""}) +
                         crlfLines(numbered("b", 10)));
    const CarEntries back = parseReceipt(bytes, "r");
    EXPECT_EQ(back.descriptorEntry, entries.descriptorEntry);
    EXPECT_EQ(back.stringsEntry, entries.stringsEntry);

    for (const std::string& damaged : {std::string(), bytes.substr(0, bytes.size() - 6),
                                       bytes + "extra\r\n", "KVX car receipt 2" + bytes.substr(17)})
        EXPECT_THROW(parseReceipt(damaged, "r"), InstallError);
}

TEST(Uninstall, ListsTheCarFoldersAndWhichHaveAReceipt) {
    TempDir game;
    makeGame(game.path);
    const fs::path cars = game.path / "assets" / "cars";
    fs::create_directory(cars / "Mustang");
    fs::create_directory(cars / "Beetle");
    writeBytes(cars / "Beetle" / ".kvx-receipt", "");
    fs::create_directory(cars / ".Old.kvx-removed");
    // Symbolic links need a privilege on Windows.
    if (!onWindows)
        fs::create_directory_symlink(cars / "Mustang", cars / "Link");
    const std::vector<GameCar> found = listGameCars(game.path);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Beetle");
    EXPECT_TRUE(found[0].hasReceipt);
    EXPECT_EQ(found[1].name, "Mustang");
    EXPECT_FALSE(found[1].hasReceipt);

    // Windows finds the folder by the name as given, in any case, by itself.
    const std::optional<fs::path> beetle = findCarFolder(game.path, "beetle");
    ASSERT_TRUE(beetle);
    EXPECT_EQ(*beetle, cars / (onWindows ? "beetle" : "Beetle"));
    for (const char* name : {"Link", "Car_Descriptor.txt", "..", ".Old.kvx-removed", "Nope", ""})
        EXPECT_EQ(findCarFolder(game.path, name), std::nullopt) << name;
}

// The streamed removals, which uninstall runs, give the bytes of the whole-text ones, whatever
// the buffer size cuts the text into, found or not.
TEST(Uninstall, StreamedRemovalsGiveTheWholeTextResultAtEveryBufferSize) {
    const std::string game = crlfLines(numbered("c", 6));
    const std::string entry = descriptorEntry("a", "a9");
    const std::string other = descriptorEntry("e", "e9");
    const std::string s = joined(numbered("s", 10));
    const std::string us = crlfLines({"u1", "u2"});
    const std::string block = s + "\r\n\r\n";
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> descriptors = {
        {"installed", mergedDescriptor(game, entry)},
        {"under another car", mergedDescriptor(mergedDescriptor(game, entry), other)},
        {"over another car", mergedDescriptor(mergedDescriptor(game, other), entry)},
        {"not installed", game},
        {"in the first three lines only", entry.substr(2) + "\r\nc2\r\nc3\r\nc4\r\n"},
        {"lines ended by CR alone", "c1\rc2\rc3\r" + entry + "\rc4\r"},
        {"fewer than three line ends", "c1\r\nc2\r\n" + entry},
        {"empty", ""},
    };
    const std::vector<Case> strings = {
        {"installed", mergedStrings(us, s)},
        {"at the start", block + us},
        {"after LF alone, not a line start", "u1\n" + block},
        {"after CR alone", "u1\r" + block},
        {"first place not at a line start", "x" + block + block},
        {"edited", "u1\r\n" + s + "\r\n"},
        {"empty", ""},
    };
    const auto streamed = [](bool (*remove)(TextSource&, std::string_view, TextSink&),
                             const std::string& text, const std::string& what,
                             std::size_t bufferSize) -> std::optional<std::string> {
        std::string out;
        TextSource source = textSourceOn(text, {}, bufferSize);
        TextSink sink = textSink([&](std::string_view bytes) { out += bytes; }, bufferSize);
        if (!remove(source, what, sink))
            return std::nullopt;
        flushSink(sink);
        return out;
    };
    for (const std::size_t size : {1, 2, 3, 5, 16, 64, 4096}) {
        for (const Case& c : descriptors)
            EXPECT_EQ(streamed(streamDescriptorEntryRemoval, c.text, entry, size),
                      removeDescriptorEntry(c.text, entry))
                << c.name << ", buffers of " << size;
        for (const Case& c : strings)
            EXPECT_EQ(streamed(streamStringsEntryRemoval, c.text, s, size),
                      removeStringsEntry(c.text, s))
                << c.name << ", buffers of " << size;
    }
}
