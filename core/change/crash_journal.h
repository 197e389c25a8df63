#pragma once

// The journal on disk: before each change to the game, a record of what is about to change, so
// that the next start can put the game back after a crash or a power cut. One journal per game,
// the hidden file ".kvx-journal" in the game folder; while it exists, a change is under way.
//
// Only core/game_change.cpp writes it. The file is a sequence of records, appended and synced in
// groups, each group before the changes it names:
//
//   record  = length (4 bytes, little-endian) · CRC-32 of the payload (4 bytes) · payload
//   payload = kind (1 byte) · fields
//   text    = length (4 bytes) · bytes        (paths: relative to the game folder when inside it)
//   content = 0; or 3 · size (8 bytes) · XXH64 of the bytes, seed 0 (8 bytes); or, as journals of
//             earlier versions wrote it, 1 · size (8 bytes) · CRC-32 of the bytes (4 bytes); in 'R'
//             also 2: the target exists, and its content is given by the 'N' record (taken as the
//             merge reads it)
//
//   'B' begin      text: what the change is, for the player ("installation of Beetle"); first
//   'D' folder     text: a folder the change is about to create (it did not exist); removed by
//                  recovery only while empty
//   'T' new tree   text: a folder the change has created, and everything put in it since: all of
//                  it the change's own, so recovery removes it whole (never following a link).
//                  Written once the folder exists, before anything goes into it; it replaces a
//                  record per file
//   'F' file       text: a file the change copies where none was, in a folder that was there
//                  before it (GameChange::copyInNew: a repair's files put back, an update's)
//   'R' replacing  text: target · text: temporary name · text: kept name (may be empty) ·
//                  content: the target's old content (0: it did not exist)
//   'N' replaced   text: target · content: its new content (the temporary file is complete) ·
//                  where 'R' said 2, content: the target's old content (absent in older journals)
//   'M' moved      text: a folder · text: the hidden name beside it that the change moves it to
//                  (an uninstall's car folder, deleted once the change is complete)
//   'C' commit     the change is complete and durable: what is left is to remove the kept names
//                  and the moved folders
//
// A record cut short or damaged fails its length or its CRC; nothing after it is trusted. All
// numbers are little-endian.

#include "platform/fingerprint.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

inline constexpr std::string_view journalFileName = ".kvx-journal";

// The largest journal there is: recovery reads one whole, and the writer refuses a record that
// would take a journal past it, before the step the record names, so that every journal the
// installer writes is one it reads back. A change takes a few kilobytes; one that puts back tens
// of thousands of long-named files into a car folder comes near.
inline constexpr std::size_t largestJournal = 16 * 1024 * 1024;

std::filesystem::path journalPath(const std::filesystem::path& gameFolder);

struct JournalRecord {
    enum class Kind : char {
        Begin = 'B',
        FolderCreated = 'D',
        NewFolderTree = 'T',
        FileCreated = 'F',
        Replacing = 'R',
        Replaced = 'N',
        Moved = 'M',
        Commit = 'C',
    };
    Kind kind = Kind::Begin;
    std::string what;                   // Begin
    std::filesystem::path path;         // D, T, F, R, N, M: absolute, as the change names it
    std::string temporaryName;          // R: a name in path's folder; M: the folder's new name
    std::string keptName;               // R: a name in path's folder, or empty: none was kept
    std::optional<Fingerprint> content; // R: old content, N: new content
    // R: the target exists, and its old content is left to the N record, so that a merge can
    // take it in the one pass that reads the old file. Until N, the target is untouched.
    bool oldContentInReplaced = false;
    std::optional<Fingerprint> oldContent; // N: the target's old content, where R left it out
};

JournalRecord beginRecord(std::string what);
JournalRecord folderCreatedRecord(std::filesystem::path folder);
JournalRecord newFolderTreeRecord(std::filesystem::path folder);
JournalRecord fileCreatedRecord(std::filesystem::path file);
JournalRecord replacingRecord(std::filesystem::path target, std::string temporaryName,
                              std::string keptName, std::optional<Fingerprint> oldContent);
// As replacingRecord for a target that exists, whose old content replacedRecord carries.
JournalRecord replacingRecordOldContentLater(std::filesystem::path target,
                                             std::string temporaryName, std::string keptName);
JournalRecord replacedRecord(std::filesystem::path target, Fingerprint newContent,
                             std::optional<Fingerprint> oldContent = std::nullopt);
JournalRecord movedRecord(std::filesystem::path folder, std::string hiddenName);
JournalRecord commitRecord();

// Paths inside the game folder are written relative to it, so that the journal does not
// depend on how the game folder was spelled.
std::string encodeRecord(const JournalRecord& record, const std::filesystem::path& gameFolder);

// What a journal's path may name, relative to the game folder, in any letter case: a record that
// names anything else is not the installer's, and neither is what follows it. Never a root, a
// drive or "..".
enum class JournalPathRule {
    CarFolder,        // assets/cars/<car>
    CarFolderOrBelow, // assets/cars/<car> or a path in it
    InCarFolder,      // a path in assets/cars/<car>
    TextFile,         // one of the five game texts, or a path in assets/cars/<car>
};
bool isJournalPathAllowed(const std::filesystem::path& relative, JournalPathRule rule);

struct JournalContents {
    std::vector<JournalRecord> records;        // every whole record up to the first that is not
    std::optional<std::size_t> unreadableFrom; // the offset of that record, if there is one
};
// Never fails: a cut or damaged record ends what is read, and so does one whose path the rules
// above do not allow. The hidden names of the records read are the ones side_names.h derives from
// each path, whatever the journal holds (of a recorded name, only a form that earlier versions
// derived is taken).
JournalContents decodeJournal(std::string_view bytes, const std::filesystem::path& gameFolder);

// Creates the journal with its first records and makes it durable, file and folder, before the
// change it describes begins. Raises InstallError; a journal that exists already is refused, and
// so, by each of these three, are records that would take the journal past largestJournal.
void startJournal(const std::filesystem::path& gameFolder,
                  const std::vector<JournalRecord>& records);
// Appends records and syncs them, before the change they name.
void appendToJournal(const std::filesystem::path& gameFolder,
                     const std::vector<JournalRecord>& records);
// Appends records without a sync: the caller makes them durable in the round of syncs that also
// makes durable what they go with, before any step they name.
void addToJournal(const std::filesystem::path& gameFolder,
                  const std::vector<JournalRecord>& records);
// Removes the journal and syncs the game folder: the change is over, done or undone.
void endJournal(const std::filesystem::path& gameFolder);

} // namespace kvx
