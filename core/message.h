#pragma once

// A text for the player in parts: the fixed words at its head and at its tail, and between them
// what the run fills in (a name, a path, a count). A window too narrow for the whole text keeps
// the fixed words whole and cuts what lies between, without knowing the wording.

#include <cstddef>
#include <string>
#include <string_view>

namespace kvx {

struct Message {
    std::string head; // fixed words, shown whole
    std::string name; // what the run filled in; cut in its middle where room is short
    std::string tail; // fixed words, shown whole

    std::string text() const { return head + name + tail; }
    bool operator==(const Message&) const = default;
};

// A message about a name, with the name as it may be shown (shownName).
Message named(std::string head, std::string_view name, std::string tail);

// A text with no fixed words: all of it may be cut.
Message plain(std::string_view text);

// The status while the package is copied: "Copying 3 of 12: Beetle.dds, 40%" (no percent at 0).
Message copyProgress(std::size_t number, std::size_t count, std::string_view fileName,
                     unsigned percent);

// A name from a package, a folder or a receipt as it may reach a terminal or a window: every
// control character, and every byte that is not UTF-8, written out as an escape ("\n", "\t",
// "\x1b", "\u009b"), so that a name can neither move the terminal's cursor nor pass for two lines.
std::string shownName(std::string_view name);

// The same for a whole text of several lines: its line ends stay.
std::string shownText(std::string_view text);

} // namespace kvx
