#pragma once

// Names compared as one whatever Unicode form they were written in: "Škoda" typed as one letter
// with its caron or as S followed by a combining caron is one name to a player, though not to the
// file system. The canonical decomposition (Unicode's NFD) makes the two the same bytes.

#include <string>
#include <string_view>

namespace kvx {

// The name in canonical decomposition, as UTF-8; bytes that are not UTF-8 stay as they are.
std::string decomposedName(std::string_view name);

// Whether two names are one car's: equal in their canonical decomposition, without regard to
// letter case as Windows compares names (sameNameOnWindows).
bool sameCarName(std::string_view a, std::string_view b);

} // namespace kvx
