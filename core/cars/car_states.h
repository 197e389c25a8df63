#pragma once

// What became of each car in a game's assets/cars since it was installed: whether its entries
// are still in the five game texts as its install put them, and whether its folder still holds
// every file of its package. Read from the receipts and from the texts, each text streamed once
// for all the cars together.

#include "cars/car_receipt.h"
#include "texts/entry_scan.h"
#include "texts/merged_text.h"
#include "platform/file_system.h"
#include "texts/text_stream.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

enum class CarState {
    InTheGame,
    EntriesMissing,
    EntriesEdited,
    FilesMissing,
    NoReceipt,
    ReceiptDamaged, // its receipt is there but does not read: left alone, and named with the way out
};

// "in the game", "entries missing", "entries edited", "files missing", "no receipt",
// "receipt damaged".
std::string_view stateWords(CarState state);

// A car folder and what its receipt says.
struct InstalledCar {
    std::string folderName;
    ReceiptReading::Kind receiptKind = ReceiptReading::Kind::None;
    // When receiptKind is Found. Read with CarFilesLook::Looked, receipt.files holds the records
    // of the missing files only (each file was looked at as the receipt was read); with NotKept
    // none; with NotLooked all.
    CarReceipt receipt;
    std::string receiptProblem; // when Damaged or OtherCar
    // A version 1 receipt's modification time as receiptTime gives it: its install order when
    // its entry is not in the descriptor. For version 2, the time in the receipt.
    std::string installedAt;
    // Files of the receipt's list that are not in the folder (version 2 only).
    std::vector<std::string> missingFiles;

    bool hasReceipt() const { return receiptKind == ReceiptReading::Kind::Found; }
};

// Where a removal keeps the player's files: a folder beside the car's in assets/cars, named
// "CAR (your files)" (with a number where that is taken), so that the car can be installed again.
// It lies where a change may make folders (crash_journal.h); it is no car, and is never listed as
// one nor touched by a change.
std::string keptFilesFolderName(const std::string& carName, int number = 1);
bool isKeptFilesFolder(std::string_view folderName);

// Whether readInstalledCars looks at the files each receipt lists (missingFiles), which list and
// repair report, or at the receipts alone, which is all a change of one car needs of the others:
// a game of thousands of cars has tens of thousands of files. NotKept reads each receipt's list
// to its end (a damaged one still shows) but keeps none (receipt.files empty): a removal reads
// its car's list itself, one file at a time.
enum class CarFilesLook { Looked, NotLooked, NotKept };

// The car folders under assets/cars (hidden ones, the installer's own, and the player's kept
// files left out), sorted by name.
std::vector<InstalledCar> readInstalledCars(const std::filesystem::path& gameFolder,
                                            CarFilesLook files = CarFilesLook::Looked);

// The five texts in the order descriptor, US, US zombie, UK, UK zombie.
inline constexpr std::size_t gameTextCount = 5;
// Their names in messages.
std::string_view gameTextName(std::size_t text);
// Their paths in the game.
std::array<std::filesystem::path, gameTextCount> gameTextPaths(const std::filesystem::path& game);

// Which lines of a text are a car's: its whole entry as that car's install wrote it, bounded as
// the install bounds it (whole lines; the descriptor entry's ninth line the start of its line).
// Where several cars' entries match at one place, or two cars have the same lines, each car takes
// the copy at its own place in the install order, newest from the top, and never another car's.
enum class EntryPresence {
    Present, // exactly as its install put it, at its place
    Missing, // not there, nor anything recognisably its
    // Not there whole, yet more than half of its lines stand as they stand in it, outside every
    // other car's entry, and stand so for no other car as well: changed by hand or by another tool
    Edited,
};

struct TextsScan {
    std::array<TextScan, gameTextCount> texts;
    // For each car and text, how its entry stands and where it ends (when Present).
    std::vector<std::array<EntryPresence, gameTextCount>> presence;
    std::vector<std::array<std::uint64_t, gameTextCount>> entryEnds;
    // For each of the game's files that scanGame read and found in its written form (as an
    // install leaves every text): its content as read, the fingerprint of the file itself.
    std::array<std::optional<ContentAsRead>, gameTextCount> asRead;
};

// Each of the five texts read once, for every car with a receipt; a text that does not exist is
// an empty source. Cars without receipt count as Missing and are never looked at again.
TextsScan scanGameTexts(std::array<TextSource*, gameTextCount> texts,
                        const std::vector<InstalledCar>& cars);

// scanGameTexts on the game's own five files; one that does not exist reads as empty.
// InstallError when one cannot be read.
TextsScan scanGame(const std::filesystem::path& gameFolder, const std::vector<InstalledCar>& cars);

// A source reading the file in pieces; an empty source when there is no such file. reader keeps
// the file open while the source is used.
TextSource gameTextSource(const std::filesystem::path& file, std::shared_ptr<FileReader>& reader);

struct CarStatus {
    std::string name;
    CarState state = CarState::NoReceipt;
    std::string installedAt;
    // The texts (by gameTextName) where the entry is not as installed, and the folder's missing
    // files.
    std::vector<std::string> textsMissing;
    std::vector<std::string> textsEdited;
    std::vector<std::string> missingFiles;
    std::string receiptProblem; // when ReceiptDamaged: what is wrong, and how to remove the car
};

// Where car's entry in text t is present and another car's entry is the same lines and has no copy
// of its own (a folder copied with its receipt, a repaint): that other car, whose lines the copy
// is as well, so that a change to car leaves them. Nothing when the copy is car's alone.
std::optional<std::size_t> entrySharedWith(const std::vector<InstalledCar>& cars,
                                           const TextsScan& scan, std::size_t car, std::size_t t);

// Edited entries win over missing ones: such a car is left alone, and its entries are the
// player's business. Missing entries win over missing files.
std::vector<CarStatus> carStates(const std::vector<InstalledCar>& cars, const TextsScan& scan);

// The cars with a receipt, oldest install first, as indexes into cars. Version 2 receipts go by
// their sequence numbers. Cars whose descriptor entry is present go by where it stands (an
// install puts its entry above those of earlier installs), so the text, which can be seen,
// wins over the numbers. The rest go by their install time.
std::vector<std::size_t> installOrder(const std::vector<InstalledCar>& cars, const TextsScan& scan);

} // namespace kvx
