/*
 * Turns a car's two text entries into a receipt and back. Writing and reading share one layout: a
 * header line, nine descriptor lines, ten strings lines. The info file and the receipt are read by
 * the same two calls, in the same order, so entries from either compare equal when their lines do.
 */
#include "car_receipt.h"

#include "car_info.h"
#include "file_system.h"
#include "install_error.h"
#include "line_reader.h"

namespace fs = std::filesystem;

namespace kvx {

CarEntries readInfoFileEntries(const fs::path& packageFolder, const std::string& carName) {
    LineReader info =
        openReader(packageFolder / pathFromUtf8(carName + "_Info.txt"), Links::Refused);
    CarEntries entries;
    entries.descriptorEntry = readDescriptorEntry(info);
    entries.stringsEntry = readStringsEntry(info);
    closeReader(info);
    return entries;
}

std::string receiptBytes(const CarEntries& entries) {
    std::string text(receiptHeader);
    // The descriptor entry begins with its own line end.
    text += entries.descriptorEntry;
    // The descriptor entry has no line end after its ninth line, so this one keeps the strings
    // entry from running on from it.
    text += CRLF;
    text += entries.stringsEntry;
    return textFileBytes(text);
}

namespace {

CarEntries parseReceiptLines(LineReader& reader, const fs::path& file) {
    try {
        if (readLine(reader) != receiptHeader)
            throw InstallError("");
        CarEntries entries;
        entries.descriptorEntry = readDescriptorEntry(reader);
        entries.stringsEntry = readStringsEntry(reader);
        // A twenty-first line makes the file no receipt, just as a missing one does.
        if (!atEnd(reader))
            throw InstallError("");
        return entries;
    } catch (const InstallError&) {
        // Replaces every InstallError from above, including the empty ones, with one text that
        // names the file.
        throw InstallError("The receipt " + utf8Of(file) +
                           " is damaged: it is not the 20 lines an install writes.");
    }
}

} // namespace

CarEntries parseReceipt(std::string bytes, const fs::path& file) {
    LineReader reader = readerOnText(std::move(bytes), file);
    return parseReceiptLines(reader, file);
}

std::optional<CarEntries> readReceipt(const fs::path& carFolder) {
    const fs::path file = carFolder / receiptFileName;
    if (!entryExists(file))
        return std::nullopt;
    // Read line by line: a receipt of any size takes no more memory than its longest line.
    LineReader reader = openReader(file);
    return parseReceiptLines(reader, file);
}

// Tests only that the entry exists: it can be true where readReceipt throws.
bool hasReceipt(const fs::path& carFolder) {
    return entryExists(carFolder / receiptFileName);
}

} // namespace kvx
