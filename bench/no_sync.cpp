// Linked into a benchmark program, switches the core's syncs off before main runs: the same core
// as the shipped one, less what durability costs.

#include "platform/fault_seam.h"

namespace {

const bool syncsOff = [] {
    kvx::faults::setSyncsSkipped(true);
    return true;
}();

} // namespace
