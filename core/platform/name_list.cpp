/*
 * Appends names to a compact list and sorts and searches it without regard to ASCII letter case.
 * The names stay where they are: sorting yields a vector of indices, and spellingsOf searches that
 * vector, so it must have been made from the same, unchanged list.
 */
#include "platform/name_list.h"

#include "install_error.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace kvx {

void NameList::push_back(std::string_view name) {
    // Checked before either member changes, so a refused name leaves the list as it was; each end
    // has to fit in 32 bits.
    if (bytes.size() + name.size() > std::numeric_limits<std::uint32_t>::max())
        throw InstallError("Cannot hold the list of names: together they pass 4 GB.");
    bytes += name;
    ends.push_back(std::uint32_t(bytes.size()));
}

namespace {

unsigned char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a')
                                : static_cast<unsigned char>(c);
}

} // namespace

int compareIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (folded(a[i]) != folded(b[i]))
            return folded(a[i]) < folded(b[i]) ? -1 : 1;
    // When one name begins with the other, the shorter comes first: "car" before "Cars".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::vector<std::uint32_t> orderIgnoringAsciiCase(const NameList& names) {
    std::vector<std::uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int folded = compareIgnoringAsciiCase(names[a], names[b]);
        // The bytes break the tie, so "Car" comes before "car".
        return folded != 0 ? folded < 0 : names[a] < names[b];
    });
    return order;
}

IndexRange spellingsOf(const NameList& names, const std::vector<std::uint32_t>& order,
                       std::string_view name) {
    const auto first = std::lower_bound(
        order.begin(), order.end(), name, [&](std::uint32_t i, std::string_view wanted) {
            return compareIgnoringAsciiCase(names[i], wanted) < 0;
        });
    const auto last = std::upper_bound(
        first, order.end(), name, [&](std::string_view wanted, std::uint32_t i) {
            return compareIgnoringAsciiCase(wanted, names[i]) < 0;
        });
    // The pointers lead into order and hold only while that vector is neither changed nor
    // destroyed. Without a match both are equal.
    return {order.data() + (first - order.begin()), order.data() + (last - order.begin())};
}

} // namespace kvx
