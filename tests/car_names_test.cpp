// One car, one name: two spellings that Windows or Unicode take for one name are one car, for the
// install's Already Exists and the update's finding of the car alike.

#include "game/car_folder_check.h"
#include "platform/file_system.h"
#include "platform/unicode_names.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvx::test;

namespace {

// "Škoda" with its letter composed, and as S and a combining caron.
const std::string composed = "\xC5\xA0koda";
// The two spellings share only the bytes of koda: U+0160 is C5 A0 in UTF-8, while the other is a
// plain S followed by U+030C.
const std::string decomposed = "S\xCC\x8Ckoda";

} // namespace

TEST(CarNames, SpellingsOfOneNameAreOneCar) {
    struct Case {
        const char* name;
        std::string a, b;
        bool same;
    };
    // Marks of different combining classes may be reordered, so dot below (220) and acute (230)
    // match either way round. Acute and grave share class 230, so their order is part of the name.
    // The Kelvin sign row writes its a as \x61, since a plain a after \xAA would be read as
    // another hex digit.
    const std::vector<Case> cases = {
        {"letter case", "beetle", "BEETLE", true},
        {"composed and decomposed", composed, decomposed, true},
        {"another letter case of the decomposed", composed, "s\xCC\x8CKODA", true},
        {"marks in another order: dot below and acute", "e\xCC\xA3\xCC\x81", "e\xCC\x81\xCC\xA3",
         true},
        {"a composed letter and a mark after it", "\xC3\xA9\xCC\xA3", "e\xCC\xA3\xCC\x81", true},
        {"a Hangul syllable and its letters", "\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB",
         true},
        {"the Kelvin sign, which decomposes to K, and the ASCII letter", "\xE2\x84\xAA\x61rt",
         "kart", true},
        {"without the mark", composed, "Skoda", false},
        {"two marks of one class keep their order", "a\xCC\x81\xCC\x80", "a\xCC\x80\xCC\x81",
         false},
        {"bytes that are not UTF-8 stay as they are", "car\xFF", "car\xFF", true},
        {"and differ from others", "car\xFF", "car\xFE", false},
    };
    for (const Case& c : cases) {
        // Sameness must not depend on which spelling is given first.
        EXPECT_EQ(sameCarName(c.a, c.b), c.same) << c.name;
        EXPECT_EQ(sameCarName(c.b, c.a), c.same) << c.name;
    }
    EXPECT_EQ(decomposedName(composed), decomposed);
    // FF never occurs in UTF-8, and C3 here lacks its second byte; both come through unchanged.
    EXPECT_EQ(decomposedName("car\xFF\xC3"), "car\xFF\xC3");
}

TEST(CarNames, TheCarsFolderIsFoundInAnySpelling) {
    TempDir game;
    makeGame(game.path);
    const fs::path cars = game.path / "assets" / "cars";
    fs::create_directory(cars / pathFromUtf8(composed));
    fs::create_directory(cars / "beetle");
    // The answer is the spelling on the disk, not the one asked for.
    EXPECT_EQ(findCarEntry(cars, decomposed), composed);
    EXPECT_EQ(findCarEntry(cars, "Beetle"), "beetle");
    EXPECT_EQ(findCarEntry(cars, "Golf"), std::nullopt);
    // A missing cars folder counts as holding no car, not as an error.
    EXPECT_EQ(findCarEntry(game.path / "nothing", "Golf"), std::nullopt);
}
