// Journals planted or damaged in a game folder: recovery acts only on what is the installer's own,
// inside the game, and never on a victim file or folder beside the game; a journal it cannot use
// is moved aside with a message and never stops the next change.

#include "change/crash_journal.h"
#include "platform/file_system.h"
#include "change/recovery.h"
#include "test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <functional>

using namespace kvx;
using namespace kvx::test;

namespace {

// Written with forward slashes from the game folder, so it serves as a journal path, as a snapshot
// key and, joined to the game, as a file path.
const std::string descriptor = "assets/cars/Car_Descriptor.txt";

// A game with one car, and beside it a victim file and folder that nothing may touch.
struct Scene {
    TempDir root;
    fs::path game = root.path / "game";
    fs::path outside = root.path / "outside";

    // The outside folder is a sibling of the game, so three steps up from assets/cars reach it:
    // cars to assets, to game, to root. The planted paths with .. count on this depth, and a
    // different layout would make them point at nothing.
    Scene() {
        makeGame(game);
        writeBytes(game / "assets" / "cars" / "Beetle" / "body.dds", "body");
        writeBytes(outside / "secret.txt", "secret\r\n");
        writeBytes(outside / "folder" / "a.dds", "victim a");
        writeBytes(outside / "folder" / "b.txt", "victim b");
        // An empty folder is the one kind a plain folder removal would succeed on, so it is the
        // victim for the forged created-folder record.
        fs::create_directories(outside / "empty");
    }
    void journal(const std::string& bytes) const { writeBytes(journalPath(game), bytes); }
};

// Lowest byte first: number(300, 4) gives 2C 01 00 00, since 300 is 0x012C. The count must not
// exceed 8, because shifting a 64-bit value by 64 or more is undefined.
std::string number(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}
// A four-byte length and then the bytes, with no terminator: text("abc") is 03 00 00 00 followed
// by abc.
std::string text(const std::string& value) {
    return number(value.size(), 4) + value;
}
// The checksum covers the payload alone, not the length before it. A one-letter payload thus makes
// nine bytes: four of length, four of checksum, one of payload. Because any payload gets a fitting
// checksum here, a forged path or a bad inner length has to be caught by what the payload says.
std::string record(const std::string& payload) {
    return number(payload.size(), 4) + number(crc32(payload), 4) + payload;
}
// Seventeen bytes: one leading byte, eight of size and eight of hash. The content itself is not in
// the journal, so old text can be put back only from a kept file.
std::string content(const std::string& bytes) {
    return '\x03' + number(bytes.size(), 8) + number(xxh64(bytes), 8);
}
// The planted journals that are meant to be read past their start open with this record, those of
// a removal included.
std::string begin() {
    return record("B" + text("installation of Beetle"));
}
// The kind is the payload's first letter; the cases use F for a file and D for a folder.
std::string created(char kind, const std::string& path) {
    return record(std::string(1, kind) + text(path));
}
// Announces a text's replacement, with the two hidden names and the size and hash of the old
// content. The cases pass hidden names of their own choosing to show that recovery does not rely
// on them.
std::string replacing(const std::string& path, const std::string& temporary,
                      const std::string& kept, const std::string& oldBytes) {
    return record("R" + text(path) + text(temporary) + text(kept) + content(oldBytes));
}
// Follows replacing() for the same path and describes the new content, which the case also writes
// to the text itself.
std::string replaced(const std::string& path, const std::string& newBytes) {
    return record("N" + text(path) + content(newBytes));
}
// Records the old place first and then the hidden name the folder was moved to.
std::string moved(const std::string& path, const std::string& hidden) {
    return record("M" + text(path) + text(hidden));
}
// Has no text after its letter. Its presence decides whether recovery finishes a recorded change
// or undoes it.
std::string commit() {
    return record("C");
}

// Each case plants, then states its result as edits to a listing of the planted game, so anything
// it does not mention must stay as it was.
struct Case {
    std::string name;
    // Plants the journal and whatever stands beside it in the game.
    std::function<void(Scene&)> plant;
    // The game as recovery should leave it, from the game as planted (journal included).
    std::function<void(Scene&, Snapshot&)> expect;
    // When empty, the message is not checked for any particular text.
    std::string message;      // part of recovery's message
    bool plantsLinks = false; // symbolic links need a privilege on Windows
};

// Removes the single key and does nothing if it is absent. A journal that is a folder has further
// keys below it and needs journalSetAside().
void journalGone(Snapshot& game) {
    game.erase(".kvx-journal");
}

// The journal moved aside, whatever it was, to the first name that says it could not be used.
void journalSetAside(Snapshot& game) {
    // Renamed entries are gathered apart and merged after the loop, so the map gains no keys while
    // it is being walked.
    Snapshot moved;
    for (auto it = game.begin(); it != game.end();) {
        // The slash in the prefix limits the match to what lies inside a journal folder; other
        // names that merely begin like the journal's are left alone.
        if (it->first == ".kvx-journal" || it->first.starts_with(".kvx-journal/")) {
            // The journal's name is 12 characters long, so substr(12) keeps what follows it:
            // .kvx-journal/note.txt becomes .kvx-journal.unreadable-1/note.txt, and the bare name
            // gets no suffix.
            moved[".kvx-journal.unreadable-1" + it->first.substr(12)] = it->second;
            it = game.erase(it);
        } else {
            ++it;
        }
    }
    game.merge(moved);
}

// What stands at the car folder's place and the hidden name after a planted move of Beetle's
// folder.
enum class Left {
    CarFolder,   // Beetle's folder, untouched
    Nothing,     // neither: the folder is gone, as a move leaves its old name
    LinkOutside, // a link to the victim folder at the installer's hidden name, the folder gone
};

// The journal of a removal that moved Beetle's folder to the hidden name recorded, committed or
// not, and what stands in the game.
std::function<void(Scene&)> movedCarFolder(const std::string& recordedHidden, bool committed,
                                           Left left) {
    // Captured by value, because the lambda runs long after this function's arguments are gone.
    return [=](Scene& s) {
        s.journal(begin() + moved("assets/cars/Beetle", recordedHidden) +
                  (committed ? commit() : std::string()));
        // Beetle's folder stays although the journal says it was moved, so a recovery that trusted
        // the record would have something to lose here.
        if (left == Left::CarFolder)
            return;
        // The link is planted at the installer's fixed hidden name, whatever name the journal
        // records.
        fs::remove_all(s.game / "assets/cars/Beetle");
        if (left == Left::LinkOutside)
            fs::create_directory_symlink(s.outside / "folder",
                                         s.game / "assets/cars/.kvx-removing");
    };
}

// What a moved folder's recovery leaves: no hidden name, whatever stood there, and no journal.
void movedFolderGone(Scene&, Snapshot& game) {
    // Erasing an absent key does nothing, so the same expectation serves the cases with and
    // without a link. Where Beetle's folder was left standing it remains in the listing, and so
    // must survive.
    game.erase("assets/cars/.kvx-removing");
    journalGone(game);
}

// Every entry below a folder, links and folders noted as snapshot() notes them, and a fifo as
// "<fifo>": it is never read.
Snapshot everyEntry(const fs::path& folder) {
    // The link test comes first because is_directory() follows links and would note a link to a
    // folder as a folder. The iterator does not descend into linked folders by default, so nothing
    // outside is listed as part of the game.
    Snapshot entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = genericUtf8(entry.path().lexically_relative(folder));
        if (entry.is_symlink())
            entries[name] = "<link to " + genericUtf8(fs::read_symlink(entry.path())) + ">";
        else if (entry.is_directory())
            entries[name] = "<folder>";
        else if (entry.is_fifo())
            entries[name] = "<fifo>";
        else
            entries[name] = readBytes(entry.path());
    }
    return entries;
}

// Gives the victim's full path with forward slashes, in the form a forged record would hold it.
std::string outsidePath(const Scene& s, const std::string& name) {
    return genericUtf8(s.outside / name);
}

} // namespace

TEST(HostileJournal, RecoveryTouchesNothingOutsideTheGameAndOnlyTheInstallersOwnInside) {
    const std::string unreadable = "could not be read, so what it noted there could not be undone";
    // Has to be called before a case overwrites the descriptor, since it reads the file as it
    // stands.
    const auto original = [](const Scene& s) { return readBytes(s.game / descriptor); };
    const std::vector<Case> cases = {
        {"a created file named with .. out of the game",
         [](Scene& s) {
             // Four steps up from Beetle: cars, assets, game, root. The path begins like an
             // allowed one, so checking its start would not be enough.
             s.journal(begin() + created('F', "assets/cars/Beetle/../../../../outside/secret.txt"));
         },
         [](Scene&, Snapshot& g) { journalGone(g); }, unreadable},
        {"a created file named by its absolute path outside",
         [](Scene& s) { s.journal(begin() + created('F', outsidePath(s, "secret.txt"))); },
         [](Scene&, Snapshot& g) { journalGone(g); }, unreadable},
        {"a created folder outside",
         [](Scene& s) { s.journal(begin() + created('D', outsidePath(s, "empty"))); },
         [](Scene&, Snapshot& g) { journalGone(g); }, unreadable},
        {"a created file named with Windows separators and ..",
         [](Scene& s) { s.journal(begin() + created('F', "..\\outside\\secret.txt")); },
         [](Scene&, Snapshot& g) { journalGone(g); }, unreadable},
        {"a created file named with a drive",
         [](Scene& s) { s.journal(begin() + created('F', "C:secret.txt")); },
         [](Scene&, Snapshot& g) { journalGone(g); }, unreadable},
        {"a created file that is one of the game's own, outside a car folder",
         [](Scene& s) { s.journal(begin() + created('F', "KVX4400.exe")); },
         [](Scene&, Snapshot& g) { journalGone(g); }, unreadable},
        {"a text record for a game file that is none of the five texts",
         [](Scene& s) {
             // Built by hand, with an empty kept name and one zero byte where replacing() puts the
             // content. The record's length and checksum still fit.
             s.journal(begin() + record("R" + text("KVX4400.exe") + text(".KVX4400.exe.kvx-new") +
                                        text("") + '\0'));
         },
         [](Scene&, Snapshot& g) { journalGone(g); }, unreadable},
        {"a record after a forged one is not acted on",
         [](Scene& s) {
             // The second record names a file inside a car folder, which would be acceptable
             // alone. The expected game still has body.dds, so recovery must stop at the forged
             // record instead of skipping it.
             s.journal(begin() + created('F', outsidePath(s, "secret.txt")) +
                       created('F', "assets/cars/Beetle/body.dds"));
         },
         [](Scene&, Snapshot& g) { journalGone(g); }, unreadable},
        {"recorded hidden names that lead out are not used",
         [original](Scene& s) {
             const std::string old = original(s);
             // Both recorded hidden names climb to victim files. The true old content is planted
             // under the installer's own kept name, and the expected result comes from there, so
             // recovery has to derive the name from the text's path.
             s.journal(begin() +
                       replacing(descriptor, "../../../outside/secret.txt",
                                 "../../../outside/folder/a.dds", old) +
                       replaced(descriptor, "new\r\n"));
             writeBytes(s.game / "assets/cars/.Car_Descriptor.txt.kvx-old", old);
             writeBytes(s.game / descriptor, "new\r\n");
         },
         [](Scene&, Snapshot& g) {
             // The kept content goes back into the descriptor and its hidden file disappears, as a
             // rename would do.
             g[descriptor] = g["assets/cars/.Car_Descriptor.txt.kvx-old"];
             g.erase("assets/cars/.Car_Descriptor.txt.kvx-old");
             journalGone(g);
         },
         "The game has been put back as it was before it."},
        {"a kept old content that is a link to an outside file",
         [original](Scene& s) {
             // The recorded names x and y match nothing in the game; the link stands at the kept
             // name recovery works out for itself.
             s.journal(begin() + replacing(descriptor, "x", "y", original(s)) +
                       replaced(descriptor, "new\r\n"));
             writeBytes(s.game / descriptor, "new\r\n");
             fs::create_symlink(s.outside / "secret.txt",
                                s.game / "assets/cars/.Car_Descriptor.txt.kvx-old");
         },
         [](Scene&, Snapshot& g) {
             // Only the link goes. The descriptor keeps its new content, because restoring through
             // the link would put the victim's text into the game.
             g.erase("assets/cars/.Car_Descriptor.txt.kvx-old");
             journalGone(g);
         },
         "Not all of it could be put back: see below.", true},
        {"a moved car folder whose hidden name is a link to an outside folder, committed",
         movedCarFolder(".kvx-removing", true, Left::LinkOutside), movedFolderGone, "", true},
        {"a moved car folder whose hidden name is a link to an outside folder, not committed",
         movedCarFolder(".kvx-removing", false, Left::LinkOutside), movedFolderGone,
         "in its place stood a link, not the folder the installer moved; the link was removed.",
         true},
        {"a moved car folder whose recorded hidden name leads out, committed",
         movedCarFolder("../../../outside/folder", true, Left::CarFolder), movedFolderGone, ""},
        {"a moved car folder whose recorded hidden name leads out, not committed: the victim "
         "folder is not moved in",
         movedCarFolder("../../../outside/folder", false, Left::Nothing), movedFolderGone, ""},
        {"a car folder that is a link to an outside folder, with files created in it",
         [](Scene& s) {
             // Both file names exist in the outside folder, so deleting them by path through the
             // link would destroy the victim's files. The link itself is expected to stay.
             s.journal(begin() + created('D', "assets/cars/Beetle") +
                       created('F', "assets/cars/Beetle/a.dds") +
                       created('F', "assets/cars/Beetle/b.txt"));
             fs::remove_all(s.game / "assets/cars/Beetle");
             fs::create_directory_symlink(s.outside / "folder", s.game / "assets/cars/Beetle");
         },
         [](Scene&, Snapshot& g) { journalGone(g); }, "is a link, which the installer never makes",
         true},
        {"a journal that is a folder",
         [](Scene& s) { writeBytes(journalPath(s.game) / "note.txt", "not a journal"); },
         [](Scene&, Snapshot& g) { journalSetAside(g); }, "it is a folder"},
        {"a journal that is a dangling link",
         [](Scene& s) { fs::create_symlink(s.root.path / "nowhere", journalPath(s.game)); },
         [](Scene&, Snapshot& g) { journalSetAside(g); },
         "it is a link, which the installer never writes", true},
        {"a journal that is a link to an outside file",
         [](Scene& s) { fs::create_symlink(s.outside / "secret.txt", journalPath(s.game)); },
         [](Scene&, Snapshot& g) { journalSetAside(g); },
         "it is a link, which the installer never writes", true},
#ifndef _WIN32
        {"a journal that is a fifo",
         [](Scene& s) { ASSERT_EQ(mkfifo(journalPath(s.game).c_str(), 0600), 0); },
         [](Scene&, Snapshot& g) {
             // The listing notes a fifo by kind, so the entry must still be a fifo under its new
             // name: moved, not read and rewritten.
             g[".kvx-journal.unreadable-1"] = g[".kvx-journal"];
             journalGone(g);
         },
         "it is not an ordinary file"},
#endif
        {"a journal larger than any change writes",
         [](Scene& s) {
             s.journal(begin() + created('F', "assets/cars/Beetle/body.dds"));
             // Growing the file fills it with zero bytes up to 17,825,792, above the limit of
             // 16,777,216. The records at its start are well formed, yet body.dds must survive, so
             // the size has to be judged before anything is acted on.
             fs::resize_file(journalPath(s.game), std::uintmax_t(17) << 20);
         },
         [](Scene&, Snapshot& g) { journalSetAside(g); }, "it is larger than 16 MiB"},
        {"a record whose length runs far past the end",
         [](Scene& s) { s.journal(number(0xFFFFFFF0u, 4) + number(0, 4) + "B"); },
         [](Scene&, Snapshot& g) { journalGone(g); }, "from byte 0 on, could not be read"},
        {"a text whose length runs far past the end",
         [](Scene& s) { s.journal(record("B" + number(0xFFFFFFFFu, 4) + "Beetle")); },
         [](Scene&, Snapshot& g) { journalGone(g); }, "from byte 0 on, could not be read"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plantsLinks && onWindows)
            continue;
        Scene scene;
        // Taken before planting, so it would also show a case that damaged the victims by itself.
        const Snapshot outsideBefore = snapshot(scene.outside);
        c.plant(scene);
        // The lock is taken after planting and before the listing, so whatever taking it leaves in
        // the game is part of the expected state. It is held until the end of the round.
        const GameLock held = GameLock::take(scene.game);
        // everyEntry() is used because a case may plant a fifo, which must not be opened.
        Snapshot expected = everyEntry(scene.game);
        c.expect(scene, expected);

        const RecoveryReport report = recoverGame(held);
        const std::string message = recoveryMessage(report, scene.game);

        EXPECT_EQ(snapshot(scene.outside), outsideBefore);
        // Whole listings are compared, so a leftover hidden file, a lost file or a link turned
        // into a folder all fail.
        EXPECT_EQ(everyEntry(scene.game), expected);
        // Whatever the journal was, it no longer stops the next change.
        EXPECT_FALSE(entryExists(journalPath(scene.game)));
        EXPECT_FALSE(report.journalKept);
        if (!c.message.empty()) {
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
        // The headline claims a game put back as it was only when nothing failed.
        if (!report.failures.empty() || report.unreadableFrom) {
            // This holds for every case, including those that expect no particular message, so a
            // partial recovery cannot be announced as a complete one.
            EXPECT_EQ(message.find("has been put back as it was"), std::string::npos) << message;
        }
    }
}

TEST(HostileJournal, AJournalSetAsideIsNamedInTheMessageWithWhatItMeans) {
    Scene scene;
    fs::create_directory(journalPath(scene.game));
    // The first name is already taken, so the journal must go to number 2. The folder there is
    // empty, and on POSIX systems a rename could replace it silently, so the name has to be
    // checked first.
    fs::create_directory(scene.game / ".kvx-journal.unreadable-1");
    // The temporary lock lives until the end of this full expression and so covers the whole
    // recovery.
    const RecoveryReport report = recoverGame(GameLock::take(scene.game));
    const fs::path aside = scene.game / ".kvx-journal.unreadable-2";
    EXPECT_EQ(report.journalSetAside, aside);
    // The entire message is compared, so a change to its wording has to be repeated here.
    EXPECT_EQ(recoveryMessage(report, scene.game),
              "The installer found the record of a change to the game that did not finish, " +
                  utf8Of(journalPath(scene.game)) +
                  ", and cannot use it: it is a folder, where the installer writes a file. "
                  "Nothing was undone from it.\n\nIt has been moved to " +
                  utf8Of(aside) +
                  ", so that it no longer stops the installer. If the installation or removal of "
                  "a car was interrupted, the game may still hold part of it: install or "
                  "uninstall that car again. The moved file can then be deleted.");
}

// The five texts are named in the letter cases a game copied from Windows may have; paths that
// reach out of the game, or name anything else, are refused.
TEST(HostileJournal, OnlyTheGamesTextsAndCarFoldersAreNamed) {
    struct PathCase {
        std::string path;
        JournalPathRule rule;
        bool allowed;
    };
    // Each rule is tried at its borders. A strings file must match its region folder, so a US file
    // under uk is refused. Beetle is a car folder but not inside one, and Beetle/x is the reverse.
    // The hidden removal name is no car folder, and the cars folder itself is too high. Paths with
    // . or .. are refused even where they would lead back to Beetle, as are a leading slash, a
    // trailing slash and an empty path.
    const std::vector<PathCase> cases = {
        {"assets/cars/Car_Descriptor.txt", JournalPathRule::TextFile, true},
        {"Assets/CARS/car_descriptor.TXT", JournalPathRule::TextFile, true},
        {"assets/strings/us/Car_Strings_USzombie.txt", JournalPathRule::TextFile, true},
        {"assets/strings/uk/Car_Strings_UK.txt", JournalPathRule::TextFile, true},
        {"assets/strings/uk/Car_Strings_US.txt", JournalPathRule::TextFile, false},
        {"assets/cars/Beetle/.kvx-receipt", JournalPathRule::TextFile, true},
        {"assets/cars/Beetle/sub/file.dds", JournalPathRule::InCarFolder, true},
        {"assets/cars/Beetle", JournalPathRule::CarFolder, true},
        {"assets/cars/Beetle", JournalPathRule::InCarFolder, false},
        {"assets/cars/Beetle/x", JournalPathRule::CarFolder, false},
        {"assets/cars/.kvx-removing", JournalPathRule::CarFolder, false},
        {"assets/cars", JournalPathRule::CarFolderOrBelow, false},
        {"assets/cars/Car_Descriptor.txt", JournalPathRule::CarFolderOrBelow, false},
        {"assets/cars/../cars/Beetle", JournalPathRule::CarFolder, false},
        {"assets/cars/./Beetle", JournalPathRule::CarFolder, false},
        {"assets/cars/Beetle/../../../x", JournalPathRule::InCarFolder, false},
        {"/assets/cars/Beetle", JournalPathRule::CarFolder, false},
        {"KVX4400.exe", JournalPathRule::TextFile, false},
        {"assets/strings/us", JournalPathRule::TextFile, false},
        {"", JournalPathRule::TextFile, false},
        {"assets/cars/Beetle/", JournalPathRule::CarFolder, false},
    };
    // No game is created here: the verdict depends on the path's text and the rule, not on what
    // exists on disk.
    for (const PathCase& c : cases)
        EXPECT_EQ(isJournalPathAllowed(pathFromUtf8(c.path), c.rule), c.allowed) << c.path;
}
