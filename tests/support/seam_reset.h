#pragma once

// Switches the fault seam off at the end of a test, however the test ends, so that a fault meant
// for one case never reaches the next.

#include "platform/fault_seam.h"

namespace kvx::test {

struct SeamReset {
    ~SeamReset() { faults::setHook(nullptr); }
};

} // namespace kvx::test
