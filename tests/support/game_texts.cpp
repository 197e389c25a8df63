/*
 * Builds the five game texts in memory and runs the real merge, scan and repair code on them
 * without files. Index 0 of Texts is the descriptor, 1 the US strings, and the rest the other
 * strings files, which an install, or a repair with one plan for the strings, overwrites with the
 * result for index 1. The edits go through streamed, which puts a source and a sink of a chosen
 * buffer size around a string, so that a test can let lines fall across a buffer's edge.
 */
#include "game_texts.h"

#include "texts/descriptor_merge.h"
#include "texts/strings_merge.h"
#include "test_support.h"

namespace kvx::test {

CarEntries entriesOf(const std::string& car, const std::string& version) {
    std::vector<std::string> d;
    for (int i = 1; i <= 9; ++i)
        d.push_back(car + version + " d" + std::to_string(i));
    std::vector<std::string> s;
    for (int i = 1; i <= 10; ++i)
        s.push_back(car + version + " s" + std::to_string(i));
    // For "Alpha" the first entry is CR LF, then "Alpha d1" to "Alpha d9", the second "Alpha s1"
    // to "Alpha s10". Only the descriptor entry opens with a line break, and neither ends with
    // one.
    return {"\r\n" + joined(d), joined(s)};
}

InstalledCar carWithReceipt(const std::string& name, std::uint64_t sequence,
                            const std::string& installedAt) {
    InstalledCar car;
    car.folderName = name;
    car.receiptKind = ReceiptReading::Kind::Found;
    car.receipt.carName = name;
    car.receipt.sequence = sequence;
    car.receipt.installedAt = installedAt;
    car.receipt.installerVersion = "1.0";
    // Made without a version, so the receipt matches only texts whose entries were made without
    // one too.
    car.receipt.entries = entriesOf(name);
    car.installedAt = installedAt;
    return car;
}

InstalledCar carWithoutReceipt(const std::string& name) {
    InstalledCar car;
    car.folderName = name;
    return car;
}

Texts gameTexts() {
    // The same contents as makeGame writes to disk; each text differs from the others, so a mix-up
    // of two shows.
    return {crlfLines(numbered("c", 6)), crlfLines({"u1", "u2"}), crlfLines({"z1"}),
            crlfLines({"k1", "k2", "k3"}), crlfLines({"kz1"})};
}

std::string streamed(const std::function<void(TextSource&, TextSink&)>& edit,
                     const std::string& old, std::size_t bufferSize) {
    std::string result;
    TextSource source = textSourceOn(old, "old", bufferSize);
    TextSink sink = textSink([&](std::string_view bytes) { result += bytes; }, bufferSize);
    edit(source, sink);
    // The sink may still hold the last bytes in its buffer; without this the result could lack its
    // end.
    flushSink(sink);
    return result;
}

Texts installed(Texts texts, const std::vector<CarEntries>& inOrder) {
    for (const CarEntries& entries : inOrder) {
        texts[0] = streamed(
            [&](TextSource& old, TextSink& out) {
                streamDescriptorMerge(old, entries.descriptorEntry, out);
            },
            texts[0], textBufferSize);
        const std::string strings =
            streamed([&](TextSource& us,
                         TextSink& out) { streamStringsMerge(us, entries.stringsEntry, out); },
                     texts[1], textBufferSize);
        // The merge reads the US text alone and its result replaces all four strings texts, so the
        // UK lines "k1" to "k3" are gone after the first car. The next car is merged into what
        // this one left.
        for (std::size_t t = 1; t < gameTextCount; ++t)
            texts[t] = strings;
    }
    return texts;
}

TextsScan scanned(const Texts& texts, const std::vector<InstalledCar>& cars,
                  std::size_t bufferSize) {
    // The pointers refer to the elements of this array, so it has to outlive the scan.
    std::array<TextSource, gameTextCount> sources;
    std::array<TextSource*, gameTextCount> pointers{};
    for (std::size_t t = 0; t < gameTextCount; ++t) {
        sources[t] = textSourceOn(texts[t], std::string(gameTextName(t)), bufferSize);
        pointers[t] = &sources[t];
    }
    return scanGameTexts(pointers, cars);
}

Texts written(const Texts& texts, const TextRepair& descriptor, const TextRepair& strings,
              std::size_t bufferSize) {
    // Starts as a copy, so a text whose repair is not needed comes back unchanged. The edits read
    // from texts, never from the result.
    Texts result = texts;
    if (descriptor.needed)
        result[0] = streamed(
            [&](TextSource& old, TextSink& out) { writeRepairedText(descriptor, old, out); },
            texts[0], bufferSize);
    if (strings.needed) {
        const std::string us =
            streamed([&](TextSource& old, TextSink& out) { writeRepairedText(strings, old, out); },
                     texts[1], bufferSize);
        for (std::size_t t = 1; t < gameTextCount; ++t)
            result[t] = us;
    }
    return result;
}

// Here no strings text is copied over another: each is read and repaired by itself, so the four
// may end up different.
Texts written(const Texts& texts, const std::array<TextRepair, gameTextCount>& each,
              std::size_t bufferSize) {
    Texts result = texts;
    for (std::size_t t = 0; t < gameTextCount; ++t)
        if (each[t].needed)
            result[t] = streamed(
                [&](TextSource& old, TextSink& out) { writeRepairedText(each[t], old, out); },
                texts[t], bufferSize);
    return result;
}

} // namespace kvx::test
