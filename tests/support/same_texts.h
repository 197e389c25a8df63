#pragma once

// The five texts compared byte for byte, each named where it differs. Apart from game_texts.h, as
// the support library is built without the test framework.

#include "game_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace kvx::test {

inline void expectSameTexts(const Texts& actual, const Texts& expected, const std::string& name) {
    for (std::size_t t = 0; t < gameTextCount; ++t)
        EXPECT_EQ(actual[t], expected[t]) << name << ": " << gameTextName(t);
}

} // namespace kvx::test
