#pragma once

// Where a game text takes a car's entry, and why a text cannot: one set of reasons, in the same
// words for the install, the repair and the update, whichever of them read the text.
//
// The descriptor takes an entry after its third line end, so it needs a fourth line; a strings
// file takes one at its head, after its byte order mark, and needs a line at all.

#include <cstdint>
#include <string>

namespace kvx {

// Why a descriptor with lineCount line ends cannot take an entry; empty when it can.
// loneLineFeeds: it holds LFs without a CR before them, which the game does not take for line
// ends, and which is why it has so few.
std::string descriptorNoPlace(std::uint64_t lineCount, bool loneLineFeeds);

// Why a strings file with lineCount line ends (in its written form, where every line has one)
// cannot take an entry; empty when it can.
std::string stringsNoPlace(std::uint64_t lineCount);

} // namespace kvx
