/*
 * Checks the planning of repairs and updates by building the game's texts in memory, scanning them
 * for the entries that receipts record, and applying the resulting plan to the same texts. The
 * usual path is scanned, then carStates, planRepair or planUpdate, then written, whose output is
 * compared with what installing the cars in order gives. A plan holds only for the texts its scan
 * read, so a test passes the same texts to scanned and to written. Many cases run again with tiny
 * buffers, since an entry or a line end may be cut at any byte. File plans are numbers into a
 * package and a folder listing, which the helpers here turn back into names. One test works on a
 * game on disk, to show what forged receipts can reach.
 */
#include "cars/car_states.h"
#include "texts/descriptor_merge.h"
#include "texts/entry_scan.h"
#include "install_error.h"
#include "cars/repair_plan.h"
#include "texts/strings_merge.h"
#include "game_texts.h"
#include "same_texts.h"
#include "test_support.h"
#include "cars/update_plan.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace kvx;
using namespace kvx::test;

namespace {

// Three cars installed as Alpha, Bravo, Charlie; their receipts' times disagree with the
// sequence, which is what counts.
std::vector<InstalledCar> threeCars() {
    // The car without a receipt sits between Bravo and Charlie, so positions and sequence numbers
    // part: Bravo is cars[1] with sequence 2, while Charlie is cars[3] with sequence 3. Tests that
    // index this list, or pass 1 as the car to update, depend on that. By time alone Bravo would
    // come first, and Alpha and Charlie would tie.
    return {carWithReceipt("Alpha", 1, "2026-03-01T12:00:00Z"),
            carWithReceipt("Bravo", 2, "2026-03-01T11:00:00Z"), carWithoutReceipt("ByHand"),
            carWithReceipt("Charlie", 3, "2026-03-01T12:00:00Z")};
}

// The order of the names matters: installed takes the entries as one install after another, and a
// later one stands above an earlier one in the texts.
std::vector<CarEntries> entriesOfCars(const std::vector<std::string>& names) {
    std::vector<CarEntries> entries;
    for (const std::string& name : names)
        entries.push_back(entriesOf(name));
    return entries;
}

// An entry of a car folder as the update's plan is given it: its content where it was read.
struct FolderFile {
    // Compared with receipt and package names regardless of letter case, while the folder's own
    // spelling is what a plan reports.
    std::string name;
    FolderEntry::Kind kind = FolderEntry::Kind::File;
    // Empty means the bytes were not read, which is how a folder, or a file that the case gives no
    // content, reaches the plan.
    std::optional<Fingerprint> content;
};

// Fills four lists that run in parallel: entry i has its name, kind, read flag and content at
// index i. Something must therefore be pushed to each list for each file, which is why an unread
// file still gets an empty FileContent. The read flag tells that placeholder from real content.
FolderListing listingOf(const std::vector<FolderFile>& files) {
    FolderListing folder;
    for (const FolderFile& file : files) {
        folder.names.push_back(file.name);
        folder.kinds.push_back(file.kind);
        folder.read.push_back(file.content ? 1 : 0);
        folder.contents.push_back(file.content ? FileContent{file.content->size, file.content->hash}
                                               : FileContent{});
    }
    return folder;
}

// A file's position in this list is the number by which a plan refers to it, so the names and
// contents must stay in step and the order given by the case is kept.
PackageFiles packageOf(const std::vector<ReceiptFile>& files) {
    PackageFiles package;
    for (const ReceiptFile& file : files) {
        package.names.push_back(file.path);
        package.contents.push_back({file.size, file.hash});
    }
    return package;
}

// Wraps a list as the callback source that planUpdate and planFiles take. The lambda owns the
// list, so the source may outlive the caller's vector, and each file is copied before it is moved
// to the receiver, so a second reading finds the same list.
ReceiptFilesSource filesOf(std::vector<ReceiptFile> files) {
    return [files = std::move(files)](const EachReceiptFile& each) {
        for (ReceiptFile file : files)
            each(std::move(file));
    };
}

// A plan's files by name.
struct NamedFiles {
    // Filled by named. For a file matched in the folder the name is the folder's spelling; only an
    // added file goes by the package's, since the folder has none for it.
    std::vector<std::string> unchanged, added, replaced, removed, kept;
    std::vector<std::string> keptAside; // "name as keptAs"
    std::vector<ReceiptFile> receipt;   // the new receipt's files, in its order
};

// Turns a plan's numbers into names. The package and folder must be the very ones the plan was
// made from, because packageFile indexes the one and folderEntry the other. spelling[p] holds the
// folder entry that package file p was matched with, or none where the folder has no such file.
NamedFiles named(const FilesUpdate& update, const PackageFiles& package,
                 const FolderListing& folder) {
    NamedFiles files;
    // Matched and not replaced: unchanged.
    std::vector<char> replaced(package.names.size(), 0);
    // Replaced files have a spelling too, so they are marked first; without the marks the loop
    // below would count them among the unchanged ones.
    for (const FilesUpdate::Replaced& r : update.replaced)
        replaced[r.packageFile] = 1;
    // The plan gives unchanged files only as a count, so the names are worked out here: matched
    // with a folder entry, but not replaced. The check after the loop ties that reckoning to the
    // plan's own count.
    for (std::uint32_t p = 0; p < package.names.size(); ++p)
        if (update.spelling[p] != FilesUpdate::none && !replaced[p])
            files.unchanged.emplace_back(folder.names[update.spelling[p]]);
    EXPECT_EQ(files.unchanged.size(), update.unchanged);
    for (const std::uint32_t p : update.added)
        files.added.emplace_back(package.names[p]);
    for (const FilesUpdate::Replaced& r : update.replaced)
        files.replaced.emplace_back(folder.names[r.folderEntry]);
    for (const std::uint32_t e : update.removed)
        files.removed.emplace_back(folder.names[e]);
    files.kept = update.kept;
    for (const FilesUpdate::KeptAside& k : update.keptAside)
        files.keptAside.push_back(std::string(folder.names[k.folderEntry]) + " as " + k.keptAs);
    // receiptOrder lists package files in the order of the new receipt. The path comes from
    // receiptPath, which may give the folder's spelling, while the size and hash are those of the
    // package.
    for (const std::uint32_t p : update.receiptOrder)
        files.receipt.push_back({std::string(receiptPath(update, package, folder, p)),
                                 package.contents[p].size, package.contents[p].hash});
    return files;
}

// planUpdate on lists, with the updated car's receipt as the old files.
struct Planned {
    // Kept beside the plan because its file numbers mean nothing without the package and the
    // folder listing they point into.
    PackageFiles package;
    FolderListing folder;
    UpdatePlan plan;
    NamedFiles files;
};

// Runs planUpdate for cars[car], where car is a position in the list and not a sequence number.
// The scan must have been made with the same cars, so that its findings line up with them.
Planned planned(const std::vector<InstalledCar>& cars, const TextsScan& scan, std::size_t car,
                const CarEntries& newEntries, const std::vector<ReceiptFile>& package,
                const std::vector<FolderFile>& folder, std::string installedAt,
                std::string installerVersion) {
    Planned p{packageOf(package), listingOf(folder), {}, {}};
    // A receipt of version 1 gives an empty list here even if the test left files in it, so the
    // plan sees no file as the installer's. From version 2 on, the receipt's own list is used.
    const ReceiptFilesSource oldFiles = filesOf(
        cars[car].receipt.version >= 2 ? cars[car].receipt.files : std::vector<ReceiptFile>{});
    // The plan is made from the package and folder already stored in p, and named then reads those
    // same two, so this order of steps has to stay.
    p.plan = planUpdate(cars, scan, car, newEntries, oldFiles, p.package, p.folder,
                        std::move(installedAt), std::move(installerVersion));
    p.files = named(p.plan.files, p.package, p.folder);
    return p;
}

} // namespace

// The four cars each meet a different trouble at once, which shows that one car's trouble does not
// leak into another's state. The results come in the order of the cars given, with the car without
// a receipt in its place.
TEST(CarStates, EachCarAsItsTextsAndFolderShowIt) {
    std::vector<InstalledCar> cars = threeCars();
    Texts texts = installed(gameTexts(), entriesOfCars({"Alpha", "Bravo", "Charlie"}));
    // Bravo's entry edited in the descriptor, Charlie's strings gone from the UK file, Alpha
    // missing a file.
    texts[0].replace(texts[0].find("Bravo d5"), 8, "Bravo d5 tuned");
    // The entry is taken out with the blank line that follows it, so the file looks as if Charlie
    // had never been added to it. Leaving the separator would test a different text.
    const std::string charlie = entriesOf("Charlie").stringsEntry + "\r\n\r\n";
    texts[3].erase(texts[3].find(charlie), charlie.size());
    // Alpha's entries are whole in the texts, so the lost file alone decides its state.
    cars[0].missingFiles = {"textures/body.dds"};

    // Buffers of 1 and 7 bytes cut entries and CR LF pairs at many places. The states must not
    // depend on where a reading happens to stop.
    for (const std::size_t bufferSize : {std::size_t(1), std::size_t(7), textBufferSize}) {
        const std::vector<CarStatus> states = carStates(cars, scanned(texts, cars, bufferSize));
        ASSERT_EQ(states.size(), 4u);
        EXPECT_EQ(states[0].state, CarState::FilesMissing) << bufferSize;
        EXPECT_EQ(states[0].missingFiles, std::vector<std::string>{"textures/body.dds"});
        EXPECT_EQ(states[1].state, CarState::EntriesEdited) << bufferSize;
        EXPECT_EQ(states[1].textsEdited, std::vector<std::string>{"Car_Descriptor.txt"});
        EXPECT_EQ(states[2].state, CarState::NoReceipt) << bufferSize;
        EXPECT_EQ(states[3].state, CarState::EntriesMissing) << bufferSize;
        EXPECT_EQ(states[3].textsMissing, std::vector<std::string>{"Car_Strings_UK.txt"});
    }
    EXPECT_EQ(stateWords(CarState::InTheGame), "in the game");
    EXPECT_EQ(stateWords(CarState::EntriesMissing), "entries missing");
    EXPECT_EQ(stateWords(CarState::EntriesEdited), "entries edited");
    EXPECT_EQ(stateWords(CarState::FilesMissing), "files missing");
    EXPECT_EQ(stateWords(CarState::NoReceipt), "no receipt");
}

// Each case takes away a different part of the same finished game, and every repair must arrive at
// the same bytes. That is a stricter test than finding the entries somewhere: a car put back above
// or below its place in the install order fails it.
TEST(Repair, AfterAResetTheTextsAreAsIfEveryCarWereInstalledAgainInOrder) {
    const std::vector<InstalledCar> cars = threeCars();
    // The goal of every case: the texts after Alpha, Bravo and Charlie were installed in that
    // order.
    const Texts all = installed(gameTexts(), entriesOfCars({"Alpha", "Bravo", "Charlie"}));
    struct Case {
        const char* name;
        Texts before;
        std::vector<std::string> putBack;
    };
    // Text 0 is the descriptor and 1 to 4 are the strings files, so starting at 1 resets the
    // strings files and leaves the descriptor's entries in place.
    Texts stringsReset = all;
    for (std::size_t t = 1; t < gameTextCount; ++t)
        stringsReset[t] = gameTexts()[t];
    Texts descriptorReset = all;
    descriptorReset[0] = gameTexts()[0];
    Texts ukReset = all;
    ukReset[3] = gameTexts()[3];
    // The cases with some cars still present test placing. With Bravo alone there, Alpha has to go
    // in below it and Charlie above it; with Alpha and Charlie there, Bravo has to land between
    // them.
    const std::vector<Case> cases = {
        {"the game's own texts", gameTexts(), {"Alpha", "Bravo", "Charlie"}},
        {"only the strings files", stringsReset, {"Alpha", "Bravo", "Charlie"}},
        {"only the descriptor", descriptorReset, {"Alpha", "Bravo", "Charlie"}},
        {"only the UK file", ukReset, {"Alpha", "Bravo", "Charlie"}},
        {"Bravo alone still there",
         installed(gameTexts(), entriesOfCars({"Bravo"})),
         {"Alpha", "Charlie"}},
        {"the first and the last still there",
         installed(gameTexts(), entriesOfCars({"Alpha", "Charlie"})),
         {"Bravo"}},
        {"the newest missing",
         installed(gameTexts(), entriesOfCars({"Alpha", "Bravo"})),
         {"Charlie"}},
        {"nothing missing", all, {}},
    };
    for (const Case& c : cases)
        for (const std::size_t bufferSize : {std::size_t(1), std::size_t(5), textBufferSize}) {
            // The scan and the writing use the same buffer size, so both halves of the repair meet
            // the cuts.
            const TextsScan scan = scanned(c.before, cars, bufferSize);
            const RepairPlan plan = planRepair(cars, scan);
            EXPECT_EQ(plan.carsPutBack.size() == 0, c.putBack.empty()) << c.name;
            EXPECT_EQ(plan.carsWithoutReceipt, std::vector<std::string>{"ByHand"}) << c.name;
            EXPECT_TRUE(plan.carsLeftAlone.empty()) << c.name;
            // The plan is applied to the texts it was made from, and the outcome must equal the
            // full install byte for byte, line ends included.
            expectSameTexts(written(c.before, plan.descriptor, plan.strings, bufferSize), all,
                            std::string(c.name) + " in buffers of " + std::to_string(bufferSize));
            // False only for the case with nothing missing: a repair that has nothing to put back
            // must not ask for a rewrite of the texts.
            EXPECT_EQ(plan.changesTexts(), !c.putBack.empty()) << c.name;
        }
}

// A repair may add entries but must not tidy the text around them. The expected bytes come from
// installing into the same odd text, so repair and install have to treat bare CRs, lone LFs, empty
// lines and a missing last line end alike.
TEST(Repair, TheDescriptorsOwnLayoutIsKept) {
    const std::vector<InstalledCar> cars = {carWithReceipt("Alpha", 1, "2026-03-01T12:00:00Z"),
                                            carWithReceipt("Bravo", 2, "2026-03-01T12:00:00Z")};
    struct Case {
        const char* name;
        std::string descriptor;
    };
    const std::vector<Case> cases = {
        {"four lines", crlfLines(numbered("c", 4))},
        {"no final line end", "c1\r\nc2\r\nc3\r\nc4\r\nc5"},
        {"bare CR and LF bytes", "c1\rc2\r\nc3\rc4\nx\r\nc5"},
        {"empty lines", "c1\r\n\r\nc3\r\nc4\r\n\r\nc6\r\n\r\n"},
    };
    for (const Case& c : cases) {
        Texts before = gameTexts();
        before[0] = c.descriptor;
        // A US text with a bare CR and no line end at its close, so that the strings side meets an
        // unusual layout as well as the descriptor.
        before[1] = "u1\ru2";
        const RepairPlan plan = planRepair(cars, scanned(before, cars));
        expectSameTexts(written(before, plan.descriptor, plan.strings),
                        installed(before, entriesOfCars({"Alpha", "Bravo"})), c.name);
    }
}

// An entry needs something to stand next to: a descriptor of four lines is enough in the layout
// test above, while one of three is refused here. The refusal comes from planRepair itself, before
// there is any plan to write.
TEST(Repair, TextsWithNoPlaceForAnEntryAreRefusedNamingThem) {
    const std::vector<InstalledCar> cars = {carWithReceipt("Alpha", 1, "2026-03-01T12:00:00Z")};
    struct Case {
        const char* name;
        std::size_t text;
        std::string bytes;
        const char* named;
    };
    // A file holding only the three bytes of a byte order mark has no text, so it must be reported
    // as empty like a file of no bytes.
    const std::vector<Case> cases = {
        {"a descriptor of three lines", 0, crlfLines(numbered("c", 3)), "Car_Descriptor.txt"},
        {"an empty descriptor", 0, "", "Car_Descriptor.txt"},
        {"an empty US file", 1, "", "Car_Strings_US.txt"},
        {"a US file of its mark alone", 1, "\xEF\xBB\xBF", "the file is empty"},
        // Another tool saved it with LF alone: the reason the install gives, not a count.
        {"a descriptor with LF line ends", 0, "c1\nc2\nc3\nc4\nc5\n",
         "only line feeds (LF) as line ends; save it with Windows line ends (CR LF)"},
    };
    for (const Case& c : cases) {
        Texts before = gameTexts();
        // Only one text is spoiled in each case, so the file or reason named in the error must
        // come from that text.
        before[c.text] = c.bytes;
        try {
            planRepair(cars, scanned(before, cars));
            ADD_FAILURE() << c.name;
        } catch (const InstallError& error) {
            EXPECT_NE(error.description().find(c.named), std::string::npos) << c.name;
            // The message must also say which car could not be placed, since the text alone does
            // not tell the player whose entry was being put back.
            EXPECT_NE(error.description().find("Alpha"), std::string::npos) << c.name;
        }
    }
}

TEST(Repair, ACarWhoseEntryWasEditedIsLeftAloneAndNamed) {
    const std::vector<InstalledCar> cars = threeCars();
    // After a reset, the player pasted Bravo's entry back by hand with a line changed.
    Texts before = gameTexts();
    CarEntries pasted = entriesOf("Bravo");
    // One changed line out of the entry is enough to make it the player's. The rest still
    // resembles what the receipt records, so the car counts as edited and not as missing.
    pasted.descriptorEntry.replace(pasted.descriptorEntry.find("Bravo d4"), 8, "Bravo d4 (mine)");
    before = installed(before, {pasted});

    const RepairPlan plan = planRepair(cars, scanned(before, cars));
    // An edited car is skipped whole, but it does not stop the others: the two cars with nothing
    // left in the texts still go back.
    EXPECT_EQ(plan.carsPutBack, (std::vector<std::string>{"Alpha", "Charlie"}));
    ASSERT_EQ(plan.carsLeftAlone.size(), 1u);
    EXPECT_NE(plan.carsLeftAlone[0].find("Bravo"), std::string::npos);
    EXPECT_NE(plan.carsLeftAlone[0].find("Car_Descriptor.txt"), std::string::npos);
    // Bravo's strings, which are there as installed, place Alpha's below them. Its edited
    // descriptor entry is not touched, and gives no place: Alpha's goes in above it.
    const Texts after = written(before, plan.descriptor, plan.strings);
    Texts expected = installed(gameTexts(), {entriesOf("Alpha"), pasted, entriesOf("Charlie")});
    // Only the descriptor is taken from this second install order. Installing the pasted Bravo,
    // then Alpha, then Charlie leaves, from top to bottom, Charlie, Alpha, Bravo; the strings
    // files keep the order Charlie, Bravo, Alpha from the line above.
    expected[0] = installed(gameTexts(), {pasted, entriesOf("Alpha"), entriesOf("Charlie")})[0];
    expectSameTexts(after, expected, "edited Bravo");
}

// Receipts of version 1 give no usable sequence, so installOrder has to work the order out from
// the texts and, for cars that are not in them, from the times.
TEST(Repair, CarsOfVersionOneReceiptsGoByWhereTheirEntriesStandThenByTime) {
    std::vector<InstalledCar> cars = {carWithReceipt("Alpha", 0, "2026-03-01T10:00:00Z"),
                                      carWithReceipt("Bravo", 0, "2026-03-01T09:00:00Z"),
                                      carWithReceipt("Charlie", 0, "2026-03-01T11:00:00Z"),
                                      carWithReceipt("Delta", 0, "2026-03-01T08:00:00Z")};
    for (InstalledCar& car : cars)
        car.receipt.version = 1;
    // The texts say Charlie came before Alpha, whatever the times say; Bravo and Delta's entries
    // are gone, so their receipts' times place them.
    const Texts before = installed(gameTexts(), entriesOfCars({"Charlie", "Alpha"}));
    const TextsScan scan = scanned(before, cars);
    std::vector<std::string> order;
    // installOrder gives positions in cars, from the oldest install to the newest, not names.
    for (const std::size_t c : installOrder(cars, scan))
        order.push_back(cars[c].folderName);
    // Delta at 08:00 and Bravo at 09:00 go by time and come before the other two. Charlie at 11:00
    // still precedes Alpha at 10:00, because the order in which their entries stand outweighs the
    // times.
    EXPECT_EQ(order, (std::vector<std::string>{"Delta", "Bravo", "Charlie", "Alpha"}));
}

TEST(Repair, ATextChangedSinceItsScanIsNotWritten) {
    const std::vector<InstalledCar> cars = threeCars();
    const Texts before = gameTexts();
    // One plan is used for both changed texts, since it is the text that moves on while the plan
    // stays as it was made.
    const RepairPlan plan = planRepair(cars, scanned(before, cars));
    // One text has a line more than the scanned one, the other is a plain descriptor of four
    // lines, which planRepair would accept if it were scanned afresh. Both must be refused for
    // differing from the scan, since places worked out for the old bytes could fall inside other
    // lines.
    for (const std::string& changed :
         {before[0] + "c7\r\n", std::string("c1\r\nc2\r\nc3\r\nc4\r\n")})
        EXPECT_THROW(streamed([&](TextSource& old,
                                  TextSink& out) { writeRepairedText(plan.descriptor, old, out); },
                              changed, textBufferSize),
                     InstallError);
}

TEST(Update, NewInfoLinesReplaceTheOldWhereTheyStoodAndTheFilesAreSorted) {
    std::vector<InstalledCar> cars = threeCars();
    InstalledCar& bravo = cars[1];
    // Each file is a path, a size and a hash. Against the folder and package below, Bravo.h is 10,
    // 1 everywhere and stays; body.dds is 7, 3 here and in the folder but 8, 4 in the package, so
    // it is replaced; old.dds is absent from the package, so it is removed.
    bravo.receipt.files = {{"Bravo.h", 10, 1}, {"old.dds", 5, 2}, {"body.dds", 7, 3}};
    // The receipt is listed like any other entry of the folder, yet it must turn up in none of the
    // plan's lists, not even among the player's kept files.
    const std::vector<FolderFile> folder = {{"Bravo.h", FolderEntry::Kind::File, {{10, 1}}},
                                            {"body.dds", FolderEntry::Kind::File, {{7, 3}}},
                                            {"old.dds", FolderEntry::Kind::File, {{5, 2}}},
                                            {"mine", FolderEntry::Kind::Folder, {}},
                                            {".kvx-receipt", FolderEntry::Kind::File, {}}};
    const std::vector<ReceiptFile> package = {
        {"body.dds", 8, 4}, {"Bravo.h", 10, 1}, {"added.dds", 9, 5}};
    // The second argument makes the lines differ from those in the old receipt, so old and new
    // entries cannot be mistaken for each other in the result.
    const CarEntries newEntries = entriesOf("Bravo", " v2");

    struct Case {
        const char* name;
        Texts before;
    };
    const Texts all = installed(gameTexts(), entriesOfCars({"Alpha", "Bravo", "Charlie"}));
    Texts ukReset = all;
    ukReset[3] = gameTexts()[3];
    // The update must reach the same texts whether Bravo's old entries are all there, missing from
    // one file or gone altogether. Where there is nothing to replace, the new entries go in
    // between Alpha's and Charlie's.
    const std::vector<Case> cases = {
        {"every entry there", all},
        {"the UK file reset", ukReset},
        {"Bravo's entries gone", installed(gameTexts(), entriesOfCars({"Alpha", "Charlie"}))},
    };
    const Texts expected =
        installed(gameTexts(), {entriesOf("Alpha"), newEntries, entriesOf("Charlie")});
    for (const Case& c : cases) {
        for (const std::size_t bufferSize : {std::size_t(3), textBufferSize}) {
            const Planned p =
                planned(cars, scanned(c.before, cars, bufferSize), 1, newEntries, package,
                        folder, "2026-04-01T08:00:00Z", "1.1");
            const UpdatePlan& plan = p.plan;
            expectSameTexts(written(c.before, plan.descriptor, plan.strings, bufferSize), expected,
                            c.name);
            EXPECT_EQ(p.files.unchanged, std::vector<std::string>{"Bravo.h"});
            EXPECT_EQ(p.files.added, std::vector<std::string>{"added.dds"});
            EXPECT_EQ(p.files.replaced, std::vector<std::string>{"body.dds"});
            EXPECT_EQ(p.files.removed, std::vector<std::string>{"old.dds"});
            EXPECT_EQ(p.files.kept, std::vector<std::string>{"mine"});
            EXPECT_EQ(plan.receipt.carName, "Bravo");
            // The update keeps Bravo's number, and with it Bravo's place between Alpha and Charlie
            // in later repairs, while the time and installer version become those of the update.
            EXPECT_EQ(plan.receipt.sequence, 2u);
            EXPECT_EQ(plan.receipt.installedAt, "2026-04-01T08:00:00Z");
            EXPECT_EQ(plan.receipt.installerVersion, "1.1");
            EXPECT_EQ(plan.receipt.entries, newEntries);
            // The new receipt lists its files in byte order, whatever the package's order was: the
            // capital B of Bravo.h sorts before the small a of added.dds.
            EXPECT_EQ(p.files.receipt,
                      (std::vector<ReceiptFile>{
                          {"Bravo.h", 10, 1}, {"added.dds", 9, 5}, {"body.dds", 8, 4}}));
        }
    }
}

// When the new version brings the same info lines, neither text plan may ask for a write.
// Rewriting identical bytes would touch the game's files for nothing.
TEST(Update, TheSameEntriesLeaveTheTextsAsTheyAre) {
    const std::vector<InstalledCar> cars = threeCars();
    const Texts all = installed(gameTexts(), entriesOfCars({"Alpha", "Bravo", "Charlie"}));
    const UpdatePlan plan =
        planned(cars, scanned(all, cars), 1, entriesOf("Bravo"), {}, {}, "2026-04-01T08:00:00Z",
                "1.1")
            .plan;
    EXPECT_FALSE(plan.descriptor.needed);
    EXPECT_FALSE(plan.strings.needed);
}

TEST(Update, AnEditedEntryStopsItBeforeAnythingNamingTheFile) {
    std::vector<InstalledCar> cars = threeCars();
    // An older receipt records the entries too, so the check for edited lines must hold for it as
    // it does for a newer one.
    cars[1].receipt.version = 1;
    Texts texts = installed(gameTexts(), entriesOfCars({"Alpha", "Bravo", "Charlie"}));
    // Only the last of the five texts is edited, so the plan has to look at all of them before it
    // allows the update.
    texts[4].replace(texts[4].find("Bravo s3"), 8, "Bravo s3!");
    try {
        (void)planned(cars, scanned(texts, cars), 1, entriesOf("Bravo", " v2"), {}, {},
                      "2026-04-01T08:00:00Z", "1.1");
        ADD_FAILURE();
    } catch (const InstallError& error) {
        EXPECT_NE(error.description().find("Bravo"), std::string::npos);
        EXPECT_NE(error.description().find("Car_Strings_UKzombie.txt"), std::string::npos);
    }
}

TEST(Update, AVersionOneReceiptListsNoFilesSoNoneAreRemoved) {
    std::vector<InstalledCar> cars = threeCars();
    // This alone turns the receipt into an old one: its sequence field still holds 2, but the
    // update must not carry that number over.
    cars[1].receipt.version = 1;
    const Texts all = installed(gameTexts(), entriesOfCars({"Alpha", "Bravo", "Charlie"}));
    const Planned p =
        planned(cars, scanned(all, cars), 1, entriesOf("Bravo"), {{"Bravo.h", 1, 1}},
                {{"Bravo.h", FolderEntry::Kind::File, {{1, 1}}},
                 {"old.dds", FolderEntry::Kind::File, {{5, 2}}}},
                "2026-04-01T08:00:00Z", "1.1");
    // Without a list of files there is no proof that old.dds came from the installer, so it counts
    // as the player's and is kept. Bravo.h needs no such proof, as its bytes already equal the
    // package's.
    EXPECT_TRUE(p.files.removed.empty());
    EXPECT_EQ(p.files.kept, std::vector<std::string>{"old.dds"});
    // The next number of the game, as a new install would get.
    EXPECT_EQ(p.plan.receipt.sequence, 4u);
}

// Only the installer's own bytes (the receipt's size and fingerprint) are replaced or removed;
// a file the folder already holds as the new version has it stays; anything else is the
// player's, kept as it is or, in the way of a new file, under a name that says so.
TEST(Update, EachFileOfTheFolderIsLeftReplacedRemovedOrKeptByWhoseBytesItHolds) {
    using Kind = FolderEntry::Kind;
    // Size and hash of three contents: v1 is what the old receipt records, v2 what the new package
    // brings, and mine matches neither, which marks the player's own bytes.
    const Fingerprint v1{10, 1}, v2{20, 2}, mine{30, 3};
    // Rows are filled by position, so the seven result lists must keep this order: unchanged,
    // added, replaced, removed, kept, kept aside, receipt. An empty brace in a row says that
    // nothing may land in that list.
    struct Case {
        const char* name;
        std::vector<ReceiptFile> oldFiles;
        std::vector<ReceiptFile> package;
        std::vector<FolderFile> folder;
        std::vector<std::string> unchanged, added, replaced, removed, kept;
        std::vector<std::string> keptAside; // "name as keptAs"
        std::vector<std::string> receipt;  // the new receipt's paths
    };
    // A changed a.dds shows the rule. With 10, 1 in the folder, as in the receipt, it is simply
    // replaced by 20, 2; with 30, 3 it is first kept aside as a.dds.yours. Where tune.ini.yours is
    // already taken, the next free name is tune.ini.yours-2, so an earlier kept file is not
    // overwritten. Of the twins, tune.ini matches the package exactly and already holds 20, 2,
    // while Tune.ini holds the old 10, 1 and goes.
    const std::vector<Case> cases = {
        {"unchanged stays", {{"a.dds", 10, 1}}, {{"a.dds", 10, 1}},
         {{"a.dds", Kind::File, v1}}, {"a.dds"}, {}, {}, {}, {}, {}, {"a.dds"}},
        {"changed is replaced", {{"a.dds", 10, 1}}, {{"a.dds", 20, 2}},
         {{"a.dds", Kind::File, v1}}, {}, {}, {"a.dds"}, {}, {}, {}, {"a.dds"}},
        {"dropped is removed", {{"a.dds", 10, 1}}, {}, {{"a.dds", Kind::File, v1}},
         {}, {}, {}, {"a.dds"}, {}, {}, {}},
        {"lost is copied again", {{"a.dds", 10, 1}}, {{"a.dds", 20, 2}}, {},
         {}, {"a.dds"}, {}, {}, {}, {}, {"a.dds"}},
        {"the player's own stays", {}, {}, {{"mine.ini", Kind::File, std::nullopt}},
         {}, {}, {}, {}, {"mine.ini"}, {}, {}},
        {"a dropped file the player changed stays", {{"a.dds", 10, 1}}, {},
         {{"a.dds", Kind::File, mine}}, {}, {}, {}, {}, {"a.dds"}, {}, {}},
        {"a changed file the player changed is kept aside", {{"a.dds", 10, 1}},
         {{"a.dds", 20, 2}}, {{"a.dds", Kind::File, mine}},
         {}, {}, {"a.dds"}, {}, {}, {"a.dds as a.dds.yours"}, {"a.dds"}},
        {"the player's file where a new one comes is kept aside", {}, {{"tune.ini", 20, 2}},
         {{"tune.ini", Kind::File, mine}, {"tune.ini.yours", Kind::File, std::nullopt}},
         {}, {}, {"tune.ini"}, {}, {"tune.ini.yours"}, {"tune.ini as tune.ini.yours-2"},
         {"tune.ini"}},
        {"the player's file holding the new bytes stays", {}, {{"a.dds", 20, 2}},
         {{"a.dds", Kind::File, v2}}, {"a.dds"}, {}, {}, {}, {}, {}, {"a.dds"}},
        // Windows and the game take Tune.ini and tune.ini for one file: the folder's spelling stays.
        {"the installer's file in another letter case is replaced", {{"Tune.ini", 10, 1}},
         {{"tune.ini", 20, 2}}, {{"Tune.ini", Kind::File, v1}},
         {}, {}, {"Tune.ini"}, {}, {}, {}, {"Tune.ini"}},
        {"the player's file in another letter case is kept aside", {}, {{"tune.ini", 20, 2}},
         {{"Tune.ini", Kind::File, mine}}, {}, {}, {"Tune.ini"}, {}, {},
         {"Tune.ini as Tune.ini.yours"}, {"Tune.ini"}},
        {"twins: the exact spelling is the package file's, the other the old one's",
         {{"Tune.ini", 10, 1}}, {{"tune.ini", 20, 2}},
         {{"Tune.ini", Kind::File, v1}, {"tune.ini", Kind::File, v2}},
         {"tune.ini"}, {}, {}, {"Tune.ini"}, {}, {}, {"tune.ini"}},
        {"a folder of the player's elsewhere stays", {}, {}, {{"paints", Kind::Folder, {}}},
         {}, {}, {}, {}, {"paints"}, {}, {}},
    };
    for (const Case& c : cases) {
        const PackageFiles package = packageOf(c.package);
        const FolderListing folder = listingOf(c.folder);
        // planFiles is called directly, without texts or cars, so a row fails for the file rules
        // alone. The same package and folder are then passed to named to resolve the numbers.
        const NamedFiles update =
            named(planFiles("Bravo", filesOf(c.oldFiles), package, folder), package, folder);
        EXPECT_EQ(update.unchanged, c.unchanged) << c.name;
        EXPECT_EQ(update.added, c.added) << c.name;
        std::vector<std::string> receipt;
        for (const ReceiptFile& f : update.receipt)
            receipt.push_back(f.path);
        EXPECT_EQ(update.replaced, c.replaced) << c.name;
        EXPECT_EQ(update.removed, c.removed) << c.name;
        EXPECT_EQ(update.kept, c.kept) << c.name;
        EXPECT_EQ(update.keptAside, c.keptAside) << c.name;
        EXPECT_EQ(receipt, c.receipt) << c.name;
        // The new receipt names the package's content, under the folder's spelling.
        for (std::size_t i = 0; i < update.receipt.size() && i < c.package.size(); ++i) {
            // Comparing by position works because no row has more than one package file; with two,
            // the receipt's sorted order could differ from the package's.
            EXPECT_EQ(update.receipt[i].size, c.package[i].size) << c.name;
            EXPECT_EQ(update.receipt[i].hash, c.package[i].hash) << c.name;
        }
    }
    // A folder or a link where the new version has a file stops the update before anything.
    for (const Kind kind : {Kind::Folder, Kind::Link, Kind::Other})
        EXPECT_THROW(planFiles("Bravo", filesOf({}), packageOf({{"a.dds", 20, 2}}),
                               listingOf({{"A.dds", kind, {}}})),
                     InstallError);
}

// A receipt is a file in the car's folder that anyone can write, so its paths are input to be
// checked. Two of these receipts name a path that leaves the folder by its spelling, the third one
// that leaves it only through a link on disk.
TEST(CarStates, ForgedReceiptsReachNothingOutsideTheGame) {
    TempDir root;
    const fs::path game = root.path / "game";
    makeGame(game);
    const fs::path victim = root.path / "victim";
    // Seven bytes, the same size as the forged receipts claim for their second file, so a check of
    // the size alone would take this file for the car's.
    writeBytes(victim / "secret.txt", "keep me");
    writeBytes(root.path / "victim.txt", "keep me too");
    const auto victimBefore = snapshot(victim);
    const fs::path cars = game / "assets" / "cars";

    CarReceipt receipt;
    receipt.installedAt = "2026-03-01T12:00:00Z";
    receipt.sequence = 1;
    receipt.entries = entriesOf("Forged");
    struct Case {
        const char* folder;
        std::string path; // a file the receipt claims
        // Whether reading succeeds is decided by the path's spelling: one that climbs with .. or
        // starts at the root is refused, while out/secret.txt looks like an ordinary path inside
        // the folder.
        bool readable;    // whether the receipt reads at all
    };
    const std::vector<Case> cases = {
        {"Up", "../../../victim.txt", false},
        {"Rooted", "/etc/passwd", false},
        {"Through", "out/secret.txt", true},
    };
    for (const Case& c : cases) {
        receipt.carName = c.folder;
        // Forged.h is really written below with its one byte, so the forged path is the only file
        // that can be reported missing.
        receipt.files = {{"Forged.h", 1, 1}, {c.path, 7, 7}};
        std::string bytes = receiptBytes(receipt);
        writeBytes(cars / c.folder / ".kvx-receipt", bytes);
        writeBytes(cars / c.folder / "Forged.h", "h");
    }
    // A link in the car folder to a folder outside the game.
    if (!onWindows)
        fs::create_directory_symlink(victim, cars / "Through" / "out");
    // Taken after the receipts and the link are in place, so the last check can show that reading,
    // scanning and planning wrote nothing to the game.
    const auto gameBefore = snapshot(game);

    const std::vector<InstalledCar> found = readInstalledCars(game);
    const RepairPlan plan = planRepair(found, scanGame(game, found));
    for (const InstalledCar& car : found) {
        // Cars are matched to their cases by folder name, since readInstalledCars lists them in an
        // order of its own.
        const Case& c = *std::find_if(cases.begin(), cases.end(),
                                      [&](const Case& k) { return car.folderName == k.folder; });
        EXPECT_EQ(car.hasReceipt(), c.readable) << c.folder;
        // The link leads to a file that exists, yet it must count as missing. Where no link was
        // made, on Windows, the path leads nowhere and the result is the same.
        if (c.readable) {
            // What lies beyond the link is not the car's: the file counts as missing.
            EXPECT_EQ(car.missingFiles, std::vector<std::string>{c.path}) << c.folder;
        } else {
            EXPECT_EQ(car.receiptKind, ReceiptReading::Kind::Damaged) << c.folder;
        }
    }
    // A receipt naming a file outside its folder does not read: damaged, and left alone.
    EXPECT_TRUE(plan.carsWithoutReceipt.empty());
    // Rooted comes before Up although the cases create Up first, so the list must not depend on
    // the order in which the folders were made.
    ASSERT_EQ(plan.carsWithDamagedReceipt.size(), 2u);
    EXPECT_EQ(plan.carsWithDamagedReceipt[0].rfind("Rooted was left alone: ", 0), 0u);
    EXPECT_EQ(plan.carsWithDamagedReceipt[1].rfind("Up was left alone: ", 0), 0u);
    EXPECT_EQ(snapshot(victim), victimBefore);
    EXPECT_EQ(readBytes(root.path / "victim.txt"), "keep me too");
    EXPECT_EQ(snapshot(game), gameBefore);
}

TEST(EntryScan, PatternsMatchWholeLinesOnlyInBuffersOfAnySize) {
    // The line end that opens a pattern also matches the start of the text, where no such bytes
    // stand. The flag limits the second pattern to matches that begin no earlier than the end of
    // the third line, its line end included; without the flag a match may stand anywhere.
    const std::vector<SearchPattern> patterns = {
        {"\r\nab\r\ncd", false}, {"\r\nab\r\n", true}, {"\r\n\r\nx", false}};
    using Ends = std::vector<std::vector<std::uint64_t>>;
    struct Case {
        const char* name;
        std::string text;
        Ends ends;
    };
    const std::vector<Case> cases = {
        {"at the very start", "ab\r\ncd\r\n", {{6}, {}, {}}},
        // The mark heads the text; the first line begins after it.
        {"after a byte order mark", "\xEF\xBB\xBF" "ab\r\ncd\r\n", {{9}, {}, {}}},
        {"a mark not at the head is a byte of its line", "q\r\n\xEF\xBB\xBF" "ab\r\ncd\r\n",
         {{}, {}, {}}},
        // The line end before "ab" is the third line's own: the match begins before its end.
        {"after the third line", "1\r\n2\r\n3\r\nab\r\ncd\r\n", {{15}, {}, {}}},
        {"after the third line end", "1\r\n2\r\n3\r\n\r\nab\r\n", {{}, {15}, {}}},
        {"a line ending in the first line is not it", "1\r\n2\r\n3\r\nzzzzzzab\r\ncd\r\n",
         {{}, {}, {}}},
        {"every one of several", "ab\r\nce\r\nab\r\ncd\r\nab\r\ncd\r\n", {{14, 22}, {20}, {}}},
        {"an empty first line", "q\r\n\r\nx\r\n", {{}, {}, {6}}},
        {"bare CRs are line ends", "1\r2\r3\rab\rcd", {{15}, {}, {}}},
        {"nothing", "", {{}, {}, {}}},
    };
    for (const Case& c : cases)
        for (const std::size_t bufferSize :
             {std::size_t(1), std::size_t(2), std::size_t(3), textBufferSize}) {
            // A new source for each buffer size, so each scan starts at the head of the text.
            // Buffers of 1 to 3 bytes split the mark, the CR LF pairs and the patterns.
            TextSource source = textSourceOn(c.text, "t", bufferSize);
            const TextScan scan = scanText(source, patterns);
            // One list for each pattern even when it has no match, so a match reported under the
            // wrong pattern shows as a difference.
            Ends ends(patterns.size());
            for (std::size_t p = 0; p < patterns.size(); ++p)
                for (const PatternMatch& match : scan.matches[p])
                    ends[p].push_back(match.end);
            EXPECT_EQ(ends, c.ends) << c.name << " in buffers of " << bufferSize;
        }
}

// What the reading of a text says of it, whatever the buffers: its mark, its LFs alone, and the
// lines that stand as most of an entry's do.
TEST(EntryScan, TheTextsMarkLineFeedsAndWhatResemblesAnEntry) {
    // An entry of three lines. Two of them in their places make a resemblance and one does not, so
    // the rows below stand on both sides of that limit.
    const std::vector<SearchPattern> patterns = {{"\r\na1\r\na2\r\na3\r\n", false}};
    struct Case {
        const char* name;
        std::string text;
        bool mark, loneLineFeeds;
        std::vector<std::uint64_t> resemblances; // the first line of each
    };
    // Lines have to match at the same distance from the start of the entry. With a2, a1, a3 only
    // a3 is where it belongs, which is one of three. Saved with LF alone, the text has no line end
    // the scan takes for one, so nothing resembles the entry and only the flag for lone LFs is
    // set.
    const std::vector<Case> cases = {
        {"the entry whole", "a1\r\na2\r\na3\r\n", false, false, {0}},
        {"two of its three lines", "x\r\na1\r\nmine\r\na3\r\n", false, false, {1}},
        {"one line of three", "a1\r\nb2\r\nb3\r\n", false, false, {}},
        {"its lines out of their places", "a2\r\na1\r\na3\r\n", false, false, {}},
        {"with a mark", "\xEF\xBB\xBF" "a1\r\na2\r\n", true, false, {0}},
        {"saved with LF", "a1\na2\na3\n", false, true, {}},
        {"an LF after a CR alone is a line end's", "a1\r\na2\ra3", false, false, {0}},
        // Past the blocks in which line ends are counted, and in their last bytes.
        {"an LF alone far into the text", std::string(700, 'x') + "\r\n" +
                                              std::string(237, 'y') + "\ny\r\n",
         false, true, {}},
        {"long lines, every LF after its CR", std::string(700, 'x') + "\r\n" +
                                                  std::string(236, 'y') + "\r\n",
         false, false, {}},
    };
    for (const Case& c : cases)
        for (const std::size_t bufferSize : {std::size_t(1), std::size_t(4), textBufferSize}) {
            TextSource source = textSourceOn(c.text, "t", bufferSize);
            const TextScan scan = scanText(source, patterns);
            EXPECT_EQ(scan.byteOrderMark, c.mark) << c.name;
            EXPECT_EQ(scan.loneLineFeeds, c.loneLineFeeds) << c.name;
            std::vector<std::uint64_t> firstLines;
            for (const Resemblance& resemblance : scan.resemblances[0])
                firstLines.push_back(resemblance.firstLine);
            EXPECT_EQ(firstLines, c.resemblances) << c.name << " in buffers of " << bufferSize;
        }
}

namespace {

// Puts the mark at the head of the four strings files and leaves the descriptor, text 0, without
// one.
Texts withMarks(Texts texts) {
    for (std::size_t t = 1; t < gameTextCount; ++t)
        texts[t] = "\xEF\xBB\xBF" + texts[t];
    return texts;
}

} // namespace

// Each row: texts as other tools, the game's updates or the player left them. The list's states,
// and the repair's result byte for byte: installing the cars again in their order.
TEST(CarStates, TextsAsOtherToolsLeaveThemReadAlikeForListRepairAndUpdate) {
    const CarEntries alpha = entriesOf("Alpha");
    CarEntries bravo = entriesOf("Bravo");
    // Bravo's strings entry begins with Alpha's first strings line.
    CarEntries sharing = bravo;
    // Strings entries start directly with their first line, so replacing up to the first line end
    // swaps just that line. Descriptor entries begin with a line end, which is why those are
    // edited by searching for the line instead.
    sharing.stringsEntry.replace(0, sharing.stringsEntry.find("\r\n"), "Alpha s1");
    // Alpha's descriptor entry as the player put it back by hand, one line tuned.
    CarEntries tuned = alpha;
    tuned.descriptorEntry.replace(tuned.descriptorEntry.find("Alpha d5"), 8, "Alpha d5 (mine)");
    const Texts game = gameTexts();
    Texts tunedBack = game;
    // Only the descriptor holds the tuned entry. The strings files are the game's own, so Alpha
    // has an edited entry in one text and missing ones in the others.
    tunedBack[0] = installed(game, {tuned})[0];
    struct Case {
        const char* name;
        CarEntries second; // Bravo's entries
        Texts before;
        std::array<CarState, 2> states; // Alpha's and Bravo's
        Texts repaired;
    };
    // One shared line does not make Alpha's entry edited: it is missing and goes back. Eight of
    // nine lines do, and edited then outweighs missing, so Alpha's absent strings do not change
    // its state and are not put back either.
    const std::vector<Case> cases = {
        {"strings files with a mark", bravo, installed(withMarks(game), {alpha, bravo}),
         {CarState::InTheGame, CarState::InTheGame}, installed(withMarks(game), {alpha, bravo})},
        {"marked strings files after a reset", bravo, withMarks(installed(game, {alpha, bravo})),
         {CarState::InTheGame, CarState::InTheGame},
         withMarks(installed(game, {alpha, bravo}))},
        {"marked strings files reset", bravo,
         [&] {
             // Resets the marked strings files after the install and leaves the descriptor with
             // both entries, so the cars miss only their strings.
             Texts texts = installed(withMarks(game), {alpha, bravo});
             for (std::size_t t = 1; t < gameTextCount; ++t)
                 texts[t] = withMarks(game)[t];
             return texts;
         }(),
         {CarState::EntriesMissing, CarState::EntriesMissing},
         installed(withMarks(game), {alpha, bravo})},
        {"a first strings line that the newer car's entry has", sharing,
         installed(game, {sharing}), {CarState::EntriesMissing, CarState::InTheGame},
         installed(game, {alpha, sharing})},
        {"eight of nine lines put back by hand", bravo, tunedBack,
         // Alpha is left alone, its strings too; Bravo goes in above its tuned lines.
         {CarState::EntriesEdited, CarState::EntriesMissing}, [&] {
             Texts texts = installed(game, {bravo});
             texts[0] = installed(game, {tuned, bravo})[0];
             return texts;
         }()},
    };
    for (const Case& c : cases)
        for (const std::size_t bufferSize : {std::size_t(1), std::size_t(6), textBufferSize}) {
            std::vector<InstalledCar> cars = {carWithReceipt("Alpha", 1, "2026-03-01T12:00:00Z"),
                                              carWithReceipt("Bravo", 2, "2026-03-01T12:00:00Z")};
            // The receipt must record the same lines the row's texts were built from; otherwise
            // Bravo's entry would count as edited in the row where the first line is shared.
            cars[1].receipt.entries = c.second;
            // The list and the repair work from one scan, so they cannot disagree about which
            // entries are there.
            const TextsScan scan = scanned(c.before, cars, bufferSize);
            const std::vector<CarStatus> states = carStates(cars, scan);
            EXPECT_EQ(states[0].state, c.states[0]) << c.name;
            EXPECT_EQ(states[1].state, c.states[1]) << c.name;
            const RepairPlan plan = planRepair(cars, scan);
            expectSameTexts(written(c.before, plan.descriptor, plan.strings, bufferSize),
                            c.repaired, c.name);
        }
}

// Two cars with the same lines (a repaint), and one whose ninth line begins another's: an update
// replaces the copy at its own car's place, and the other car's stays where it stood.
TEST(Update, TakesTheCopyAtItsCarsPlaceNeverAnotherCarsLines) {
    const CarEntries paint = entriesOf("Paint");
    CarEntries beetle = entriesOf("Beetle");
    // Cuts the last line's text but keeps the line end before it, so the entry's ninth line is
    // empty. Turbo then adds a word to that line, which makes the whole of beetle's entry the
    // beginning of turbo's: a search for beetle's lines also finds them inside turbo's.
    beetle.descriptorEntry.erase(beetle.descriptorEntry.rfind("\r\n") + 2);
    CarEntries turbo = beetle;
    turbo.descriptorEntry += "turbo";
    struct Case {
        const char* name;
        // The first car ends up lowest in the texts and the third highest, so the updated one has
        // a neighbour on either side.
        std::array<CarEntries, 3> cars; // installed in this order; the second is updated
    };
    const std::vector<Case> cases = {
        {"the same lines under and over it", {paint, paint, paint}},
        {"a ninth line that begins the one over it", {entriesOf("Alpha"), beetle, turbo}},
        {"a ninth line that begins the one under it", {turbo, beetle, entriesOf("Alpha")}},
    };
    const CarEntries next = entriesOf("Next", " v2");
    for (const Case& c : cases) {
        std::vector<InstalledCar> cars;
        for (const char* name : {"First", "Second", "Third"}) {
            // The size is read before the car is added, giving sequences 1, 2 and 3. The next line
            // runs after it, so it subtracts one to reach the matching entries 0, 1 and 2.
            cars.push_back(carWithReceipt(name, cars.size() + 1, "2026-03-01T12:00:00Z"));
            cars.back().receipt.entries = c.cars[cars.size() - 1];
        }
        const Texts before = installed(gameTexts(), {c.cars[0], c.cars[1], c.cars[2]});
        const UpdatePlan plan =
            planned(cars, scanned(before, cars), 1, next, {}, {}, "2026-03-02T12:00:00Z", "2.0")
                .plan;
        // With three equal copies, taking the wrong one would leave the new lines at the top or
        // the bottom instead of the middle. With beetle and turbo, it would cut into turbo's entry
        // and leave its last word behind.
        expectSameTexts(written(before, plan.descriptor, plan.strings),
                        installed(gameTexts(), {c.cars[0], next, c.cars[2]}), c.name);
    }
}

// A folder copied with another car's receipt: the one copy of the lines is that car's too, so an
// update of the copy leaves it and puts the new entries in where the copy's own would stand.
TEST(Update, OneCopyOfLinesTwoCarsShareStaysForTheOther) {
    std::vector<InstalledCar> cars = {carWithReceipt("Alpha", 1, "2026-03-01T12:00:00Z"),
                                      carWithReceipt("Copy", 2, "2026-03-01T12:00:00Z")};
    // Both receipts now claim the same lines, while the texts below hold them only once, from
    // Alpha's install.
    cars[1].receipt.entries = cars[0].receipt.entries;
    const Texts before = installed(gameTexts(), {entriesOf("Alpha")});
    const CarEntries next = entriesOf("Copy", " v2");
    const UpdatePlan plan =
        planned(cars, scanned(before, cars), 1, next, {}, {}, "2026-03-02T12:00:00Z", "2.0").plan;
    // Had the update taken the shared copy for its own, Alpha's entries would be gone. They stay
    // instead, and the new lines go in above them, as an install of the second car after Alpha
    // would leave them.
    expectSameTexts(written(before, plan.descriptor, plan.strings),
                    installed(gameTexts(), {entriesOf("Alpha"), next}), "the copy updated");
}
