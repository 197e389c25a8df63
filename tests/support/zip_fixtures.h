#pragma once

// Zips made by hand for the tests: every field the reader looks at can be made to lie, so that
// each hostile zip is a small fixture written in the test that uses it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvx::test {

// The low 16 or 32 bits of v appended to out, least significant byte first, as a zip stores them.
void put16(std::string& out, std::uint32_t v);
void put32(std::string& out, std::uint32_t v);

// One entry, written with a local header, its bytes and its directory record.
struct RawEntry {
    std::string name;
    std::string data; // the entry's true bytes
    bool deflate = false;
    std::uint16_t flags = 0;
    std::uint16_t madeBy = 20; // MS-DOS
    std::uint32_t external = 0;
    std::optional<std::uint32_t> declaredSize{};
    std::optional<std::uint32_t> declaredCrc{};
    std::optional<std::uint16_t> method{};
    std::optional<std::uint32_t> offset{}; // of the local header, in the directory
};

// Raw deflate (no zlib header) of the bytes, at level 9.
std::string rawDeflate(const std::string& data);

// The zip's bytes. disk: the end record's disk numbers; with zip64End the counts and places are
// in a ZIP64 end record, the plain one at its maxima.
std::string rawZip(const std::vector<RawEntry>& entries, std::uint16_t disk = 0,
                   bool zip64End = false);

// A zip of the package folder's files, each under "Beetle/", stored: a player's download.
void writePackageZip(const std::filesystem::path& folder, const std::filesystem::path& zip);

} // namespace kvx::test
