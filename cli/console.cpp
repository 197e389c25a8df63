#include "console.h"

#include <algorithm>
#include <ostream>

namespace kvx::cli {

namespace {

// Narrow enough for any terminal, so that the written-over line never wraps.
constexpr std::size_t progressColumns = 79;

// Cut at a byte boundary that does not split a UTF-8 sequence.
std::string fitted(std::string text) {
    if (text.size() <= progressColumns)
        return text;
    std::size_t length = progressColumns;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    text.resize(length);
    return text;
}

} // namespace

void ConsoleUi::showLine(const Message& text) {
    finishLine();
    console_.err << text.text() << '\n';
}

void ConsoleUi::setStatus(const Message& text) {
    finishLine();
    // Locating clears the status before it asks; on a console there is nothing to clear.
    if (text != Message{})
        console_.err << text.text() << '\n';
}

void ConsoleUi::showMessage(const std::string& text) {
    finishLine();
    (messagesToOut_ ? console_.out : console_.err) << shownText(text) << '\n';
}

void ConsoleUi::showCopyProgress(std::size_t number, std::size_t count, const std::string& fileName,
                                 unsigned percent) {
    const std::string line = copyProgress(number, count, fileName, percent).text();
    if (!console_.errIsTerminal) {
        console_.err << line << '\n';
        return;
    }
    const std::string shown = fitted(line);
    console_.err << '\r' << shown;
    if (shown.size() < progressWidth_)
        console_.err << std::string(progressWidth_ - shown.size(), ' ');
    console_.err << std::flush;
    progressWidth_ = std::max(progressWidth_, shown.size());
}

void ConsoleUi::finishLine() {
    if (progressWidth_ == 0)
        return;
    console_.err << '\n';
    progressWidth_ = 0;
}

} // namespace kvx::cli
