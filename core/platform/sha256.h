#pragma once

// SHA-256, for the digest that pack prints so that a zip on a mod site can be checked against the
// one its modder made. Neither zlib nor xxHash has it, and it is small.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

struct Sha256 {
    std::array<std::uint32_t, 8> state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<unsigned char, 64> block{};
    std::size_t held = 0;      // bytes in block
    std::uint64_t length = 0;  // bytes added so far
};

void addBytes(Sha256& sha, std::string_view bytes);
// The digest of everything added, as 64 lower-case hexadecimal digits.
std::string finishedHex(Sha256& sha);

} // namespace kvx
