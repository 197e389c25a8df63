#pragma once

// Many names held compactly: one after another in one string, with where each ends. A list of
// 200,000 file names takes their bytes and four more each, where a vector of strings takes some
// sixty bytes a name besides, and a copy of it as many again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct NameList {
    std::string bytes;
    std::vector<std::uint32_t> ends; // one for each name: where it ends in bytes

    std::size_t size() const { return ends.size(); }
    bool empty() const { return ends.empty(); }
    std::string_view operator[](std::size_t i) const {
        const std::uint32_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(start, ends[i] - start);
    }
    // InstallError when the names would pass 4 GB together.
    void push_back(std::string_view name);
};

// How a and b compare with A to Z taken as a to z (every other byte as it is): below, equal to or
// above zero. No name is copied.
int compareIgnoringAsciiCase(std::string_view a, std::string_view b);

// The indices of the list's names in order of the name without regard to ASCII letter case, and
// names that differ only in letter case by their bytes: each name's spellings side by side, the
// lowest first.
std::vector<std::uint32_t> orderIgnoringAsciiCase(const NameList& names);

// The range of order (as orderIgnoringAsciiCase gives it) whose names are name in some letter
// case.
struct IndexRange {
    const std::uint32_t* first;
    const std::uint32_t* last;
    bool empty() const { return first == last; }
};
IndexRange spellingsOf(const NameList& names, const std::vector<std::uint32_t>& order,
                       std::string_view name);

} // namespace kvx
