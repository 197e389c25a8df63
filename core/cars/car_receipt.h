#pragma once

// The receipt an install leaves in the car's folder: the entries it added to the game's shared
// text files, so that the car can be removed again exactly, and, from version 2 on, what is needed
// to put the car back after the game reset its texts. It is the hidden file ".kvx-receipt", a text
// file by the installer's line rules with CR LF after each line.
//
// Version 1:
//   line 1       "KVX car receipt 1"
//   lines 2-10   the descriptor entry's nine lines (info file lines 1 to 9)
//   lines 11-20  the strings entry's ten lines (info file lines 10 to 19)
// Version 2:
//   line 1       "KVX car receipt 2"
//   line 2       "car NAME"              the car folder's name
//   line 3       "installed TIME"        UTC, as 2026-03-01T12:00:00Z
//   line 4       "sequence N"            1 for the game's first install, then one more each time
//   line 5       "installer VERSION"
//   lines 6-14   the descriptor entry's nine lines
//   lines 15-24  the strings entry's ten lines
//   line 25      "files N"
//   N lines      "SIZE HASH PATH": the package file's size in bytes, its XXH64 as 16 lower-case
//                hex digits, and its path in the car folder with "/" between the components
// A line never holds a CR, so the entry lines come back byte for byte. In a name or a path, "%",
// CR and LF are written as "%25", "%0D" and "%0A".

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct Fingerprint;
struct TextSink;

inline constexpr std::string_view receiptFileName = ".kvx-receipt";
inline constexpr std::string_view receiptHeader = "KVX car receipt 1";
inline constexpr std::string_view receiptHeaderV2 = "KVX car receipt 2";

// A car's two entries, as readDescriptorEntry and readStringsEntry give them.
struct CarEntries {
    std::string descriptorEntry; // CRLF, then nine lines joined with CRLF
    std::string stringsEntry;    // ten lines joined with CRLF
    bool operator==(const CarEntries&) const = default;
};

// One file the package put into the car folder.
struct ReceiptFile {
    std::string path; // relative to the car folder, "/" between components
    std::uint64_t size = 0;
    std::uint64_t hash = 0; // XXH64, seed 0
    bool operator==(const ReceiptFile&) const = default;
};

struct CarReceipt {
    unsigned version = 2;
    // Version 2 only; a version 1 receipt leaves them empty and 0.
    std::string carName;
    std::string installedAt;
    std::uint64_t sequence = 0;
    std::string installerVersion;
    CarEntries entries;
    std::vector<ReceiptFile> files; // sorted by path
    bool operator==(const CarReceipt&) const = default;
};

// The entries from a package's info file, the car name + "_Info.txt" in packageFolder.
CarEntries readInfoFileEntries(const std::filesystem::path& packageFolder,
                               const std::string& carName);

// A version 1 receipt.
std::string receiptBytes(const CarEntries& entries);
// A version 2 receipt; the files in the order given.
std::string receiptBytes(const CarReceipt& receipt);
// The same with receipt.files left aside: the files are paths[i] with contents[i], written
// sorted by path, so that an install of many files holds their names only once.
std::string receiptBytes(const CarReceipt& receipt, const std::vector<std::string>& paths,
                         const std::vector<Fingerprint>& contents);
// The same bytes put into out as they are formed, about a buffer of the sink at a time, so that
// the receipt of a car of many files is never held whole: only its order by path is.
void writeReceipt(TextSink& out, const CarReceipt& receipt, const std::vector<std::string>& paths,
                  const std::vector<Fingerprint>& contents);
// The same with the files handed in the order they are written (by path) by file(i), i below
// count, for a list held in some other form: an update's names are the package's and the car
// folder's, held once.
struct ReceiptFileView {
    std::string_view path;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
};
void writeReceipt(TextSink& out, const CarReceipt& receipt, std::size_t count,
                  const std::function<ReceiptFileView(std::size_t)>& file);

// A receipt of either version. InstallError when the bytes are not a receipt; file names it, and
// the message says how the car can still be removed.
CarReceipt parseCarReceipt(std::string bytes, const std::filesystem::path& file);
// The entries of a receipt of either version.
CarEntries parseReceipt(std::string bytes, const std::filesystem::path& file);

// "2026-03-01T12:00:00Z": the time in UTC, to the second.
std::string receiptTime(std::chrono::system_clock::time_point time);
// Whether text has that form, which sorts by time as text.
bool isReceiptTime(std::string_view text);

// The sequence number of the game's next install: one more than the highest of its receipts.
std::uint64_t nextSequence(const std::vector<CarReceipt>& gameReceipts);

// The same for the game whose car folders lie in carsFolder, from the head of each receipt alone
// (its first four lines: header, car, time, sequence), read on a few threads: an install into a
// game of thousands of cars reads no other car's receipt whole and looks at none of its files.
// A version 2 receipt counts where it names its own folder, as readCarReceipt has it; a head that
// is not a receipt's counts as none; the folder named installing (the car whose receipt is still
// to be written) is not looked at. InstallError when a receipt that is there cannot be read.
std::uint64_t nextSequenceInGame(const std::filesystem::path& carsFolder,
                                 std::string_view installing = {});

// What a car folder's receipt says about the folder.
struct ReceiptReading {
    enum class Kind {
        None,     // no receipt: the car was not installed by this installer
        Found,    // receipt holds it
        OtherCar, // a version 2 receipt naming another car (the folder was copied): ignored
        Damaged,  // the file is there but is not a receipt; problem says why and what to do
    };
    Kind kind = Kind::None;
    CarReceipt receipt;
    std::string problem;
};
// Never raises for a damaged or foreign receipt; InstallError when the folder or the receipt
// cannot be read.
[[nodiscard]] ReceiptReading readCarReceipt(const std::filesystem::path& carFolder);
// The same with the receipt's files handed to each one at a time as they are read, in the
// receipt's order, and not kept in receipt.files: a car of 200,000 files lists as many names.
// The files come before the whole receipt has been read: a reading that ends other than Found
// makes what each was given void. A version 1 receipt hands none; an empty each keeps them, as
// the form above does.
using EachReceiptFile = std::function<void(ReceiptFile&&)>;
[[nodiscard]] ReceiptReading readCarReceipt(const std::filesystem::path& carFolder,
                                            const EachReceiptFile& each);
// Each file of a receipt counted (a damaged list still shows) but none kept: for a reader that
// needs the head and the entries alone.
inline const EachReceiptFile noReceiptFiles = [](ReceiptFile&&) {};

// The entries of the car folder's own receipt; nothing when there is none, or when it names
// another car. InstallError when it cannot be read or is not a receipt.
std::optional<CarEntries> readReceipt(const std::filesystem::path& carFolder);

bool hasReceipt(const std::filesystem::path& carFolder);

} // namespace kvx
