#pragma once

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

// Everything the core asks of the window. Calls come on the window's thread and never fail.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Labels in parts, so that a window too narrow for all of a text keeps its fixed words whole.
    // Their names are already as they may be shown (shownName).
    virtual void setCarLabel(const Message& text) = 0;
    virtual void setStatus(const Message& text) = 0;
    virtual void addListItem(const std::string& fileName) = 0;
    virtual void selectListItem(std::size_t index) = 0;
    virtual void beep() = 0;
    // Returns once the player has closed the message. Its names come from packages and folders:
    // a window shows the text through shownText, so that no control character reaches the screen.
    virtual void showMessage(const std::string& text) = 0;
    virtual FileChoice askForFile(const std::string& title) = 0;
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

// Shows nothing and is given nothing: for a change whose caller has no window (a removal run by
// another program, the benchmark's probes).
struct QuietUi : UserInterface {
    void setCarLabel(const Message&) override {}
    void setStatus(const Message&) override {}
    void addListItem(const std::string&) override {}
    void selectListItem(std::size_t) override {}
    void beep() override {}
    void showMessage(const std::string&) override {}
    FileChoice askForFile(const std::string&) override { return {}; }
    void showCopyProgress(std::size_t, std::size_t, const std::string&, unsigned) override {}
};

} // namespace kvx
