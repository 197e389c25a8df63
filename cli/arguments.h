#pragma once

// The command line's own small parser: long options only ("--game DIR", "--game=DIR", "--strict"),
// positional arguments, and "--" to end the options.

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::cli {

struct KnownOption {
    std::string_view name; // without the leading "--"
    bool takesValue = false;
};

struct ParsedArguments {
    std::vector<std::string> positionals;
    std::map<std::string, std::string, std::less<>> options; // a flag maps to ""

    bool has(std::string_view option) const { return options.find(option) != options.end(); }
    const std::string& value(std::string_view option) const { return options.find(option)->second; }
};

// A mistake in the command line, described in one line.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --help and --version are always known. Raises UsageError for an unknown option, a missing
// value, a repeated option or more than maxPositionals positional arguments.
ParsedArguments parseArguments(const std::vector<std::string>& arguments,
                               const std::vector<KnownOption>& options, std::size_t maxPositionals);

} // namespace kvx::cli
