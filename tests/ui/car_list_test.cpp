#include "car_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using kvx::CarList;
using kvx::CarState;

// The player's time zone for every case: an hour east of UTC, all year.
class CarListWords : public testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef _WIN32
        _putenv_s("TZ", "CET-1");
        _tzset();
#else
        setenv("TZ", "CET-1", 1);
        tzset();
#endif
    }
};

TEST_F(CarListWords, TimesAreThePlayersLocalTimeInShortForm) {
    struct Case {
        const char* receipt;
        const char* shown;
    };
    for (const Case c : {Case{"2027-01-02T08:55:43Z", "2 Jan 2027, 09:55"},
                         Case{"2026-12-31T23:30:00Z", "1 Jan 2027, 00:30"},
                         Case{"2028-02-29T12:00:59Z", "29 Feb 2028, 13:00"}, Case{"", ""},
                         // Not a receipt's time: shown as it is, never guessed at.
                         Case{"yesterday", "yesterday"}})
        EXPECT_EQ(kvx::shownTime(c.receipt), c.shown) << c.receipt;
}

// Each state as a player says it; a receipt that names another car is told apart.
TEST_F(CarListWords, StatesAreAPlayersWords) {
    using Kind = kvx::ReceiptReading::Kind;
    struct Case {
        CarState state;
        Kind receipt;
        const char* words;
    };
    for (const Case c : {Case{CarState::InTheGame, Kind::Found, "in the game"},
                         Case{CarState::EntriesMissing, Kind::Found, "missing after a game update"},
                         Case{CarState::EntriesEdited, Kind::Found, "changed by hand"},
                         Case{CarState::FilesMissing, Kind::Found, "files missing"},
                         Case{CarState::ReceiptDamaged, Kind::Damaged, "receipt damaged"},
                         Case{CarState::NoReceipt, Kind::None, "not installed by this installer"},
                         Case{CarState::NoReceipt, Kind::OtherCar, "receipt of another car"}})
        EXPECT_EQ(kvx::shownState(c.state, c.receipt), c.words) << c.words;
}

// The status at opening says how many cars a game update took out, before any lost file.
TEST_F(CarListWords, TheStatusCountsTheCarsAGameUpdateTookOut) {
    CarList list;
    EXPECT_EQ(kvx::listStatus(list, std::nullopt), "");
    list.rows.push_back({"Beetle", "", "", CarState::FilesMissing});
    EXPECT_EQ(kvx::listStatus(list, std::string("Beetle")),
              "Beetle lacks files: Repair puts them back from this package.");
    list.rows.push_back({"Golf", "", "", CarState::EntriesMissing});
    EXPECT_EQ(kvx::listStatus(list, std::nullopt),
              "Golf is missing from the game, probably after a game update: press Repair.");
    list.rows.push_back({"Jeep", "", "", CarState::EntriesMissing});
    list.rows.push_back({"Mini", "", "", CarState::EntriesMissing});
    EXPECT_EQ(kvx::listStatus(list, std::nullopt),
              "3 cars are missing from the game, probably after a game update: press Repair.");
}

// The update's box lists the player's kept files one a line, so that none is broken inside.
TEST_F(CarListWords, TheUpdateBoxKeepsEachFileOnALine) {
    kvx::UpdateResult result;
    result.car = "Beetle";
    EXPECT_EQ(kvx::updateBoxText(result), "Beetle updated.");
    result.filesKept = {"player-notes.txt", "my paint.dds"};
    result.filesKeptAside = {{"body-paint.dds", "body-paint.dds.yours"}};
    result.left = "assets/cars/.kvx-removing could not be removed.";
    EXPECT_EQ(kvx::updateBoxText(result),
              "Beetle updated.\nYour own files in its folder were kept:\n    player-notes.txt\n"
              "    my paint.dds\nYour own files in the way of the new version's were kept under "
              "new names:\n    body-paint.dds as body-paint.dds.yours\n"
              "assets/cars/.kvx-removing could not be removed.\nThe installer clears it away the "
              "next time it works on this game.");
}

} // namespace
