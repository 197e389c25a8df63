#pragma once

// What the core tells and asks of whoever runs it: a change of the game tells its status, its
// progress and a message (ChangeUi, which every window and the console are); the install window
// adds the package's list, the car's label, a beep and the file dialog (UserInterface).

#include "message.h"

#include <cstddef>
#include <string>

namespace kvx {

// The file picked in the file-open dialog. A cancelled dialog gives an empty bareName. Like every
// text between the core and the window, both are UTF-8.
struct FileChoice {
    std::string fullPath; // native full path of the chosen file
    std::string bareName; // the file name alone, without its folder
};

// What a change of a game tells: install, uninstall, repair, update and recovery. Calls come on
// the caller's thread and never fail.
class ChangeUi {
public:
    virtual ~ChangeUi() = default;

    // In parts, so that a window too narrow for all of a text keeps its fixed words whole. Its
    // names are already as they may be shown (shownName).
    virtual void setStatus(const Message& text) = 0;
    // A change refused before anything changed: the status says why (and the install window
    // beeps first).
    virtual void refuse(const Message& why) { setStatus(why); }
    // Returns once the player has closed the message. Its names come from packages and folders:
    // a window shows the text through shownText, so that no control character reaches the screen.
    virtual void showMessage(const std::string& text) = 0;
    // How far copying the package files has got, so that a big package shows its progress and
    // the window keeps painting: file number (counting from 1) of count, and percent, how much of
    // that file is copied (0: none to show, as it starts or once it is done). Several files are
    // copied at once; the one named is the lowest-numbered not yet done, so the number never goes
    // down. The core calls this at most about 30 times a second: as the first file starts, in
    // between for as long as the copies take, and once more for the last file when all are done.
    // Each call is worth painting at once.
    virtual void showCopyProgress(std::size_t number, std::size_t count,
                                  const std::string& fileName, unsigned percent) = 0;
};

// The install window: what start-up shows of the package, the beep of a refusal, and the dialog
// that locates the game.
class UserInterface : public ChangeUi {
public:
    virtual void setCarLabel(const Message& text) = 0;
    virtual void addListItem(const std::string& fileName) = 0;
    virtual void selectListItem(std::size_t index) = 0;
    virtual void beep() = 0;
    virtual FileChoice askForFile(const std::string& title) = 0;
    // The file dialog asked for a zip by its name: "Please locate Beetle.zip", showing files of
    // that name where the window can tell its dialog so.
    virtual FileChoice askForZip(const std::string& zipName) {
        return askForFile("Please locate " + zipName);
    }

    void refuse(const Message& why) final {
        beep();
        setStatus(why);
    }
};

// Shows nothing: for a change whose caller has no window (a removal run by another program, the
// benchmark's probes).
struct QuietUi : ChangeUi {
    void setStatus(const Message&) override {}
    void showMessage(const std::string&) override {}
    void showCopyProgress(std::size_t, std::size_t, const std::string&, unsigned) override {}
};

} // namespace kvx
