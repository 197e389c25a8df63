#pragma once

// Where the command line writes: results to out, progress and messages to err.

#include "user_interface.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace kvx::cli {

struct Console {
    std::ostream& out;
    std::ostream& err;
    // Progress then takes one line that is written over.
    bool errIsTerminal = false;
};

// The program's own standard output and error. On Windows, where the program has no console of
// its own, it first attaches to the console of the command that started it.
Console systemConsole();

// The program's arguments after its own name, as UTF-8 text. On Windows they are taken from the
// process's wide command line, since a windowed program's entry point gets no argv.
std::vector<std::string> programArguments(int argc, char** argv);

// What a change tells, on a console: texts go to err, except the message of a finished install.
// Nothing is ever asked: the game folder is known before a change starts.
class ConsoleUi : public ChangeUi {
public:
    explicit ConsoleUi(Console& console) : console_(console) {}

    void setStatus(const Message& text) override;
    void showMessage(const std::string& text) override;
    void showCopyProgress(std::size_t number, std::size_t count, const std::string& fileName,
                          unsigned percent) override;

    // A line of its own on err, as the window's label shows the car to be installed.
    void showLine(const Message& text);
    // From here on showMessage writes to out: the one message left is the result.
    void messagesToOut() { messagesToOut_ = true; }
    // Ends a progress line written over on the terminal, so that the next text has its own line.
    void finishLine();

private:
    Console& console_;
    bool messagesToOut_ = false;
    std::size_t progressWidth_ = 0;
};

} // namespace kvx::cli
