/*
 * Computes a size and a hash, by CRC-32 or XXH64, for bytes in memory, for bytes that come in
 * pieces and for whole files. A file is read in chunks that addPiece feeds into one
 * FingerprintInPieces, and finished turns that running value into the same result fingerprintOf
 * gives for the same bytes at once. The method has to be set before the first piece, since it
 * decides which running fields are kept up.
 */
#include "platform/fingerprint.h"

#include "platform/file_system.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstring>
#include <vector>

namespace kvx {

namespace {

// The running state is kept as plain bytes, so the build must stop if the library's state outgrows
// the array or needs stricter alignment than 8.
static_assert(sizeof(XXH64_state_t) <= sizeof(FingerprintInPieces::state));
static_assert(alignof(XXH64_state_t) <= 8);

XXH64_state_t* xxhState(FingerprintInPieces& print) {
    return reinterpret_cast<XXH64_state_t*>(print.state.data());
}
const XXH64_state_t* xxhState(const FingerprintInPieces& print) {
    return reinterpret_cast<const XXH64_state_t*>(print.state.data());
}

// Eight tables, so that the CRC of a big file takes eight bytes a step: the same values as the
// one-table CRC-32, several times faster. Only journals of earlier versions name file CRCs now.
constexpr std::array<std::array<std::uint32_t, 256>, 8> crcTables() {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    // tables[t][n] is what byte n contributes once t zero bytes have followed it. Each table is
    // derived from the one before, so table 0 must be complete first.
    for (std::uint32_t n = 0; n < 256; ++n)
        for (std::size_t t = 1; t < 8; ++t)
            tables[t][n] = tables[0][tables[t - 1][n] & 0xFF] ^ (tables[t - 1][n] >> 8);
    return tables;
}
constexpr std::array<std::array<std::uint32_t, 256>, 8> crcValues = crcTables();

// Takes and returns the raw register, without the inversions at start and end, so that calls can
// be chained over pieces; crc32 and finished invert it once at the end.
std::uint32_t crcUpdate(std::uint32_t c, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    const auto& t = crcValues;
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t low = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                       std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        // The first byte has seven more after it in this step, so it goes through table 7, and the
        // last goes through table 0.
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c;
}

} // namespace

std::uint32_t crc32(std::string_view bytes) {
    return crcUpdate(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu;
}

std::uint64_t xxh64(std::string_view bytes) {
    return XXH64(bytes.data(), bytes.size(), 0);
}

Fingerprint fingerprintOf(std::string_view bytes, FingerprintMethod method) {
    if (method == FingerprintMethod::Xxh64)
        return {bytes.size(), xxh64(bytes), method};
    return {bytes.size(), crc32(bytes), method};
}

void addPiece(FingerprintInPieces& print, std::string_view bytes) {
    print.size += bytes.size();
    if (print.method == FingerprintMethod::Crc32) {
        print.crc = crcUpdate(print.crc, bytes);
        return;
    }
    // The zeroed array is not a starting state for XXH64, so the first piece, even an empty one,
    // sets it up.
    if (!print.started) {
        XXH64_reset(xxhState(print), 0);
        print.started = true;
    }
    XXH64_update(xxhState(print), bytes.data(), bytes.size());
}

Fingerprint finished(const FingerprintInPieces& print) {
    if (print.method == FingerprintMethod::Crc32)
        return {print.size, print.crc ^ 0xFFFFFFFFu, print.method};
    // Without any piece the state was never set up and must not be digested; the hash of empty
    // input is given instead.
    if (!print.started)
        return {0, xxh64({}), print.method};
    return {print.size, XXH64_digest(xxhState(print)), print.method};
}

Fingerprint fingerprintOfFile(const std::filesystem::path& file, FingerprintMethod method) {
    FileReader reader = openFileReader(file);
    FingerprintInPieces print;
    print.method = method;
    std::vector<char> buffer(256 * 1024);
    while (const std::size_t n = readSome(reader, buffer.data(), buffer.size()))
        addPiece(print, std::string_view(buffer.data(), n));
    return finished(print);
}

} // namespace kvx
