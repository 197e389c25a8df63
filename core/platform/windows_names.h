#pragma once

// The names Windows cannot hold, which a car package meant for its players must avoid.

#include <string>
#include <string_view>

namespace kvx {

// Why Windows cannot hold this file name; empty when it can.
std::string windowsNameProblem(const std::string& name);

// Whether Windows takes the name for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9),
// which it does whatever the letter case, with any extension and with spaces before the dot.
bool isReservedName(std::string_view name);

// Whether name a comes before name b in the order Windows lists names: compared without regard to
// letter case, code unit by code unit of their upper-cased UTF-16; names that differ only in letter
// case then by their bytes, so that the order is the same on every system. Bytes that are not
// UTF-8 count as the code units 0xDC80 to 0xDCFF.
bool comesBefore(std::string_view a, std::string_view b);

// Whether Windows takes the two names for one: equal but for letter case, as comesBefore compares.
bool sameNameOnWindows(std::string_view a, std::string_view b);

// The name with A to Z in lower case and every other byte as it is: the letter case that the
// game's own names (assets, Car_Descriptor.txt, _Info.txt) are compared without.
std::string lowerAscii(std::string_view name);

} // namespace kvx
