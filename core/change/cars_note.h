#pragma once

// The cars note: what an install needs of the other cars, kept so that it need not look at them.
// An install gives its car one more than the highest install sequence the game's receipts hold
// (car_receipt.h); found by reading every car's receipt, that costs as much as the cars in the
// game. The note is the hidden file ".kvx-cars" in the game folder, beside the lock and the
// journal, that holds the highest and the stamp of the cars folder (assets/cars) as it stood
// when the note was written (folderStamp, file_system.h):
//   line 1   "KVX cars note 1"
//   line 2   "highest N"
//   line 3   "stamp WRITTEN CHANGED VOLUME IDENTITY LINKS"   the FolderStamp's fields, in decimal
// each line ended by CR LF, nothing after. Bytes that do not parse whole (cut short, empty,
// another version, anything more) are no note.
//
// A change reads it at its start, under the lock and after recovery, before any step touches the
// cars folder (GameChange): only when the stamp equals the folder's stamp now is its highest
// trusted; otherwise the receipts are read, as without a note. It is written after the commit,
// with the stamp taken then. It is a hint and not part of the journal: written as a replacement
// without a sync, so that a power cut leaves either no note, the old one or the new one, and
// the old one names a folder as it was before the change, which the change has since changed
// (an install makes a car folder; a change that gives a sequence without making one removes the
// note before it writes the receipt). Either way the next install reads the receipts once.
//
// Why another program cannot make a stamp match a note that no longer tells the truth: every
// sequence is given by an install, by this installer or by an older copy of it (every car ships
// with its own copy, and an older one knows nothing of the note), and every install makes a new
// folder in the cars folder, which changes the folder's times and, on POSIX, its link count. So
// does any folder made, removed or renamed there by hand or by another tool, and the descriptor
// (assets/cars/Car_Descriptor.txt) replaced by a game update or an editor that writes a new file
// and renames it. The change time moves with each of these, and no program can set it back as
// tools that restore times set back the write time; the folder's identity (file system and
// number) makes a note copied from another game, or a cars folder put back from a copy, no match.
// What is left: an entry made in the cars folder by another program within the system's clock
// tick of the stamp a change takes after its commit, which leaves both times as they were; a
// folder made so still moves the link count on POSIX, a file does not. The cost of that is a
// sequence given twice, which only orders two cars whose lines overlap, newest first.

#include "platform/file_system.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::string_view carsNoteFileName = ".kvx-cars";
inline constexpr std::string_view carsNoteHeader = "KVX cars note 1";

struct CarsNote {
    std::uint64_t highest = 0; // the highest install sequence the game's receipts hold
    FolderStamp stamp;         // of the cars folder, when the note was written
    bool operator==(const CarsNote&) const = default;
};

std::filesystem::path carsNotePath(const std::filesystem::path& gameFolder);

std::string carsNoteBytes(const CarsNote& note);
// Nothing unless the bytes are a note, whole.
std::optional<CarsNote> parseCarsNote(std::string_view bytes);

// The note's highest, where the game's note parses and its stamp is the cars folder's stamp now;
// nothing otherwise (no note, not a note, a link or folder in its place, a cars folder that
// cannot be looked at). Raises InstallError only where a file stands there and cannot be read.
std::optional<std::uint64_t> trustedHighest(const std::filesystem::path& gameFolder);

// Writes the note: highest, with the cars folder's stamp now. A replacement without a sync, its
// temporary file the hidden name beside the note (side_names.h). Nothing is written where the
// cars folder cannot be looked at. Raises InstallError when it cannot be written; the old note,
// if any, is then as it was.
void writeCarsNote(const std::filesystem::path& gameFolder, std::uint64_t highest);

// The note removed, so that the next change reads the receipts. Raises InstallError when a note
// that is there cannot be removed.
void forgetCarsNote(const std::filesystem::path& gameFolder);

} // namespace kvx
