#pragma once

// Fingerprints: enough of a file's bytes to tell them from other bytes, so that recovery and the
// check before a replacement can tell the installer's content from an edit made since.
//
// XXH64 (the public 64-bit hash, seed 0) is what is taken now: it reads a 100 MB game text several
// times faster than CRC-32. CRC-32 is what journals of earlier versions hold (and what checks each
// journal record); a file is then fingerprinted again by the method its record names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kvx {

enum class FingerprintMethod : std::uint8_t { Crc32, Xxh64 };

// Two fingerprints taken by different methods never compare equal.
struct Fingerprint {
    std::uint64_t size = 0;
    std::uint64_t hash = 0; // for Crc32, the CRC-32 in the low 32 bits
    FingerprintMethod method = FingerprintMethod::Xxh64;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprintOf(std::string_view bytes,
                          FingerprintMethod method = FingerprintMethod::Xxh64);
std::uint32_t crc32(std::string_view bytes);
std::uint64_t xxh64(std::string_view bytes);

// The fingerprint of bytes taken in pieces, for a file too big to hold: add each piece in order.
// A plain value (copyable, no allocation); the hash's running state is opaque.
struct FingerprintInPieces {
    FingerprintMethod method = FingerprintMethod::Xxh64;
    std::uint64_t size = 0;
    std::uint32_t crc = 0xFFFFFFFFu;
    bool started = false;                             // XXH64: state set by the first piece
    alignas(8) std::array<unsigned char, 96> state{}; // XXH64: the library's state
};
void addPiece(FingerprintInPieces& print, std::string_view bytes);
Fingerprint finished(const FingerprintInPieces& print);

// A file's fingerprint, read in pieces; raises InstallError when it cannot be read.
Fingerprint fingerprintOfFile(const std::filesystem::path& file,
                              FingerprintMethod method = FingerprintMethod::Xxh64);

} // namespace kvx
