#pragma once

// How near a package comes to what the journal may hold. An install records its car folder as
// one tree, but a repair that puts a car's lost files back, or an update that copies files in,
// records each file it creates; a package of tens of thousands of long names would take such a
// change past largestJournal, which the change then refuses. `check` says so before players meet
// it.

#include "game/package_check.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvx {

// The journal's bytes for the records of one change that creates every one of the car's files
// in its folder: one record a file, as the change writes them.
std::uintmax_t journalBytesToCopyIn(const std::string& carName,
                                    const std::vector<std::string>& names);

// A warning once those bytes pass three quarters of largestJournal; nothing below.
std::optional<Finding> journalRoomFinding(const std::string& carName,
                                          const std::vector<std::string>& names);

} // namespace kvx
