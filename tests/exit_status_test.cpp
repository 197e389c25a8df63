#include "exit_status.h"
#include "game/install_state.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

// Every kind of error ends a run with its status, whichever front end meets it.
TEST(ExitStatus, EachKindOfErrorHasItsStatus) {
    using enum ErrorKind;
    const struct {
        ErrorKind kind;
        int status;
    } cases[] = {
        {FileFailure, 1}, {InUse, 1},           {AnotherInstaller, 1}, {Refused, 1},
        {Damaged, 1},     {CarFolderExists, 3}, {NotTheGame, 4},       {InvalidArchive, 5},
        {NoSuchCar, 6},   {CarNameRefused, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exitStatusOf(c.kind), c.status) << int(c.kind);
}

// An Install's refusals carry their kinds; one that only the status explains is a failure.
TEST(ExitStatus, EachInstallRefusalHasItsStatus) {
    using enum InstallOutcome;
    const struct {
        InstallOutcome outcome;
        int status;
    } cases[] = {{NotTheGame, 4}, {CarFolderExists, 3}, {CarNameRefused, 7}, {CarFolderRefused, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(exitStatusOf(kindOf(c.outcome)), c.status) << int(c.outcome);
}

} // namespace
} // namespace kvx
