#include "cars/car_receipt.h"
#include "cars/car_states.h"
#include "game/game_paths.h"
#include "install_world.h"
#include "seam_reset.h"
#include "texts/descriptor_merge.h"
#include "install_error.h"
#include "texts/strings_merge.h"
#include "game_texts.h"
#include "same_texts.h"
#include "test_support.h"
#include "cars/uninstall.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kvx;
using namespace kvx::test;

namespace {

// Cars installed in the order given, each with the entries given.
std::vector<InstalledCar> carsOf(const std::vector<std::pair<std::string, CarEntries>>& cars) {
    std::vector<InstalledCar> result;
    for (const auto& [name, entries] : cars) {
        result.push_back(carWithReceipt(name, result.size() + 1, "2026-03-01T12:00:00Z"));
        result.back().receipt.entries = entries;
    }
    return result;
}

CarEntries withNinthLine(CarEntries entries, const std::string& ninth) {
    const std::size_t last = entries.descriptorEntry.rfind("\r\n");
    entries.descriptorEntry.replace(last + 2, std::string::npos, ninth);
    return entries;
}

Texts withMarks(Texts texts) {
    for (std::size_t t = 1; t < gameTextCount; ++t)
        texts[t] = "\xEF\xBB\xBF" + texts[t];
    return texts;
}

} // namespace

// Each row: the texts as installs, a game update or another tool left them; taking one car out
// leaves them byte for byte as installing the remaining cars in order does, in buffers of any
// size, and never touches another car's lines.
TEST(Uninstall, TakesOutTheCarsOwnEntryAtItsPlaceAndNothingElse) {
    const CarEntries alpha = entriesOf("Alpha");
    const CarEntries bravo = entriesOf("Bravo");
    const CarEntries charlie = entriesOf("Charlie");
    // Turbo is Beetle's first eight lines and a ninth of its own that begins with Beetle's.
    const CarEntries beetle = withNinthLine(entriesOf("Beetle"), "");
    const CarEntries turbo = withNinthLine(entriesOf("Beetle"), "turbo");
    const CarEntries beetleNine = withNinthLine(entriesOf("Beetle"), "b9");
    const CarEntries turboNine = withNinthLine(entriesOf("Beetle"), "b9 turbo");
    // Bravo's strings begin with Alpha's first strings line.
    CarEntries sharing = bravo;
    sharing.stringsEntry.replace(0, sharing.stringsEntry.find("\r\n"), "Alpha s1");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, CarEntries>> cars; // in install order
        Texts before;
        std::size_t removed;
        Texts expected;
        std::vector<std::string> without, shared;
    };
    const Texts game = gameTexts();
    const std::vector<std::pair<std::string, CarEntries>> three = {
        {"Alpha", alpha}, {"Bravo", bravo}, {"Charlie", charlie}};
    const Texts all = installed(game, {alpha, bravo, charlie});
    // An install writes the US text into all four strings files; a removal leaves it there.
    Texts usEverywhere = game;
    for (std::size_t t = 2; t < gameTextCount; ++t)
        usEverywhere[t] = game[1];
    const std::vector<std::string> everyText = {"Car_Descriptor.txt", "Car_Strings_US.txt",
                                                "Car_Strings_USzombie.txt", "Car_Strings_UK.txt",
                                                "Car_Strings_UKzombie.txt"};
    const std::vector<Case> cases = {
        {"the oldest", three, all, 0, installed(game, {bravo, charlie}), {}, {}},
        {"the middle one", three, all, 1, installed(game, {alpha, charlie}), {}, {}},
        {"the newest", three, all, 2, installed(game, {alpha, bravo}), {}, {}},
        {"strings files with a byte order mark", three, installed(withMarks(game), {alpha, bravo}),
         1, installed(withMarks(game), {alpha}), {}, {}},
        {"a ninth line that begins another car's, under it",
         {{"Beetle", beetle}, {"Turbo", turbo}},
         installed(game, {beetle, turbo}), 0, installed(game, {turbo}), {}, {}},
        {"a ninth line that begins another car's, over it",
         {{"Turbo", turboNine}, {"Beetle", beetleNine}},
         installed(game, {turboNine, beetleNine}), 1, installed(game, {turboNine}), {}, {}},
        {"the other car of two with the same lines",
         {{"Paint", alpha}, {"Repaint", alpha}, {"Bravo", bravo}},
         installed(game, {alpha, alpha, bravo}), 0, installed(game, {alpha, bravo}), {}, {}},
        {"entries a game update took out", three, game, 1, game, everyText, {}},
        {"a copied folder's receipt with another car's entries, one copy in the texts",
         {{"Alpha", alpha}, {"Copy", alpha}},
         installed(game, {alpha}), 1, installed(game, {alpha}), {}, everyText},
        {"a first strings line that another car's entry begins with",
         {{"Alpha", alpha}, {"Bravo", sharing}},
         installed(game, {sharing}), 1, usEverywhere, {}, {}},
        {"the car whose first strings line another car's entry has",
         {{"Alpha", alpha}, {"Bravo", sharing}},
         installed(game, {sharing}), 0, installed(game, {sharing}), everyText, {}},
    };
    for (const Case& c : cases)
        for (const std::size_t bufferSize : {std::size_t(1), std::size_t(5), textBufferSize}) {
            const std::vector<InstalledCar> cars = carsOf(c.cars);
            const RemovalPlan plan = planRemoval(cars, scanned(c.before, cars, bufferSize), c.removed,
                                                 "game");
            expectSameTexts(written(c.before, plan.texts, bufferSize), c.expected, c.name);
            EXPECT_EQ(plan.textsWithout, c.without) << c.name;
            EXPECT_EQ(plan.textsShared, c.shared) << c.name;
        }
}

TEST(Uninstall, AnEditedEntryStopsItNamingTheFile) {
    const std::vector<InstalledCar> cars = {carWithReceipt("Alpha", 1, "2026-03-01T12:00:00Z"),
                                            carWithReceipt("Bravo", 2, "2026-03-01T12:00:00Z")};
    Texts texts = installed(gameTexts(), {entriesOf("Alpha"), entriesOf("Bravo")});
    // One of nine lines tuned by the player: still recognisably Alpha's.
    texts[0].replace(texts[0].find("Alpha d5"), 8, "Alpha d5 faster");
    try {
        planRemoval(cars, scanned(texts, cars), 0, "game");
        ADD_FAILURE() << "an edited entry was taken out";
    } catch (const InstallError& error) {
        EXPECT_NE(error.description().find("Car_Descriptor.txt"), std::string::npos);
        EXPECT_NE(error.description().find("Alpha"), std::string::npos);
    }
    // Bravo's entry is whole: it comes out, and Alpha's tuned lines stay.
    const RemovalPlan plan = planRemoval(cars, scanned(texts, cars), 1, "game");
    Texts expected = installed(gameTexts(), {entriesOf("Alpha")});
    expected[0].replace(expected[0].find("Alpha d5"), 8, "Alpha d5 faster");
    expectSameTexts(written(texts, plan.texts), expected, "Bravo beside a tuned Alpha");
}

TEST(Uninstall, TheReceiptComesBackAsWrittenAndADamagedOneIsRefused) {
    // The lone LF must survive inside its line, as only CR LF ends one here. The empty lines must
    // be counted too, since nothing in the receipt marks where the nine descriptor lines stop and
    // the ten strings lines begin.
    const CarEntries entries{"\r\n" + joined({"a1", "a\n2", "", "", "", "", "", "", ""}),
                             joined(numbered("b", 10))};
    const std::string bytes = receiptBytes(entries);
    EXPECT_EQ(bytes, "KVX car receipt 1\r\n" +
                         crlfLines({"a1", "a\n2", "", "", "", "", "", "", ""}) +
                         crlfLines(numbered("b", 10)));
    const CarEntries back = parseReceipt(bytes, "r");
    EXPECT_EQ(back.descriptorEntry, entries.descriptorEntry);
    EXPECT_EQ(back.stringsEntry, entries.stringsEntry);

    // The last line, "b10" with its line end, is 5 bytes, so cutting 6 also takes the LF after
    // "b9". The heading is 17 characters long, so the last case changes only its version number.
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
    // An empty file will do: the listing asks only whether a receipt is there, though parseReceipt
    // refuses an empty one.
    writeBytes(cars / "Beetle" / ".kvx-receipt", "");
    // A folder with such a name must stay out of both the listing and the search by name.
    fs::create_directory(cars / ".Old.kvx-removed");
    // Symbolic links need a privilege on Windows.
    if (!onWindows)
        fs::create_directory_symlink(cars / "Mustang", cars / "Link");
    const std::vector<GameCar> found = listGameCars(game.path);
    // The game's own Car_Descriptor.txt lies in the same folder and must not count as a car.
    // Beetle is expected first although Mustang was created before it.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Beetle");
    EXPECT_TRUE(found[0].hasReceipt);
    EXPECT_EQ(found[1].name, "Mustang");
    EXPECT_FALSE(found[1].hasReceipt);

    // Windows finds the folder by the name as given, in any case, by itself.
    const std::optional<fs::path> beetle = findCarFolder(game.path, "beetle");
    ASSERT_TRUE(beetle);
    EXPECT_EQ(*beetle, cars / (onWindows ? "beetle" : "Beetle"));
    // The name ".." and the empty name both lead to folders that exist, so finding a folder at the
    // joined path is not enough to accept a name.
    for (const char* name : {"Link", "Car_Descriptor.txt", "..", ".Old.kvx-removed", "Nope", ""})
        EXPECT_EQ(findCarFolder(game.path, name), std::nullopt) << name;
}

// Each row: a file whose look fails, and what looks at it. A look that cannot be made is named
// with the file, never taken for a file that is missing (a car that lost it) or not the package's
// (a car file kept as the player's).
TEST(Uninstall, AFileThatCannotBeLookedAtIsNamed) {
    World world;
    ASSERT_TRUE(installs(world));
    const fs::path car = carsFolderPath(world.game) / "Beetle";
    struct Row {
        const char* name;
        fs::path file;
        std::function<void()> look;
    };
    const std::vector<Row> rows = {
        {"a file of the car, as its state is read", car / "body.dds",
         [&] { (void)readInstalledCars(world.game, CarFilesLook::Looked); }},
        // The folder's file no longer the receipt's: only the package can tell it is the car's.
        {"a file of the package, as an uninstall tells the car's files from the player's",
         world.package / "body.dds", [&] {
             writeBytes(car / "body.dds", "tuned");
             (void)playersFiles(car, world.package);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SeamReset seamReset;
        const fs::path failing = row.file;
        faults::setHook([failing](faults::Step step, const fs::path& path) -> std::error_code {
            if (step == faults::Step::Status && path == failing)
                return std::make_error_code(std::errc::io_error);
            return {};
        });
        try {
            row.look();
            ADD_FAILURE() << "the look went on";
        } catch (const InstallError& error) {
            EXPECT_NE(error.description().find(utf8Of(row.file)), std::string::npos)
                << error.description();
        }
    }
}

// Each row: the car's receipt as it may be found. The files a receipt lists are the car's only
// when it reads whole; a receipt cut short or run on after its list counts for none of them.
TEST(Uninstall, TheReceiptsFilesAreTheCarsOnlyWhenItReadsWhole) {
    World world;
    ASSERT_TRUE(installs(world));
    const fs::path car = carsFolderPath(world.game) / "Beetle";
    const std::string receipt = readBytes(car / receiptFileName);
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(car))
        if (entry.path().filename() != receiptFileName)
            all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    ASSERT_GT(all.size(), 1u);
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> players;
    };
    const std::vector<Row> rows = {
        {"as written", receipt, {}},
        {"its last file's line cut short", receipt.substr(0, receipt.size() - 3), all},
        {"a line after its list", receipt + "1 0000000000000000 more.dds\r\n", all},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeBytes(car / receiptFileName, row.bytes);
        EXPECT_EQ(playersFiles(car, {}), row.players);
    }
}
