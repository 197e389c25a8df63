#pragma once

// The receipt an install leaves in the car's folder: the entries it added to the game's shared
// text files, so that the car can be removed again exactly. It is the hidden file ".kvx-receipt",
// a text file by the installer's line rules with CR LF after each line:
//   line 1       "KVX car receipt 1"
//   lines 2-10   the descriptor entry's nine lines (info file lines 1 to 9)
//   lines 11-20  the strings entry's ten lines (info file lines 10 to 19)
// A line never holds a CR, so the lines come back byte for byte.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::string_view receiptFileName = ".kvx-receipt";
inline constexpr std::string_view receiptHeader = "KVX car receipt 1";

// A car's two entries, as readDescriptorEntry and readStringsEntry give them.
struct CarEntries {
    std::string descriptorEntry; // CRLF, then nine lines joined with CRLF
    std::string stringsEntry;    // ten lines joined with CRLF
};

// The entries from a package's info file, the car name + "_Info.txt" in packageFolder.
CarEntries readInfoFileEntries(const std::filesystem::path& packageFolder,
                               const std::string& carName);

std::string receiptBytes(const CarEntries& entries);
// InstallError when the bytes are not a receipt; file names it.
CarEntries parseReceipt(std::string bytes, const std::filesystem::path& file);

// The receipt in a car folder; nothing when there is none. InstallError when it cannot be read or
// is not a receipt.
std::optional<CarEntries> readReceipt(const std::filesystem::path& carFolder);

bool hasReceipt(const std::filesystem::path& carFolder);

} // namespace kvx
