/*
 * Makes the link through the standard library alone.
 */
#include "unix_link.h"

#include <gtest/gtest.h>

namespace kvx::test {

void makeUnixLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    // A failure returns from this function only; the calling test runs on.
    ASSERT_FALSE(error) << link << ": " << error.message();
}

} // namespace kvx::test
