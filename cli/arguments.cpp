/*
 * Sorts the command line into positionals and long options in one pass from left to right, and
 * throws a UsageError at the first argument that breaks a rule. The order of the tests matters:
 * positionals go first, then a bare "--", then words with a single dash, so what reaches the name
 * lookup starts with "--" and has more after it.
 */
#include "arguments.h"

#include <algorithm>

namespace kvx::cli {

ParsedArguments parseArguments(const std::vector<std::string>& arguments,
                               const std::vector<KnownOption>& options,
                               std::size_t maxPositionals) {
    std::vector<KnownOption> known = options;
    known.push_back({"help", false});
    known.push_back({"version", false});

    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // "-" alone is an ordinary argument, as it is for most tools.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            if (parsed.positionals.size() == maxPositionals)
                throw UsageError("unexpected argument '" + argument + "'");
            parsed.positionals.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!argument.starts_with("--"))
            throw UsageError("unknown option '" + argument + "'");

        const std::size_t equals = argument.find('=');
        // In "--game=DIR" the "=" is at index 6, so the name is the 4 characters from index 2.
        // Without "=", npos as the length takes the rest.
        const std::string name =
            argument.substr(2, equals == std::string::npos ? equals : equals - 2);
        const auto option =
            std::find_if(known.begin(), known.end(),
                         [&](const KnownOption& candidate) { return candidate.name == name; });
        if (option == known.end())
            throw UsageError("unknown option '--" + name + "'");
        // Without this test, emplace below would silently keep the first value.
        if (parsed.has(name))
            throw UsageError("option '--" + name + "' given twice");
        std::string value;
        if (option->takesValue) {
            if (equals != std::string::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                throw UsageError("option '--" + name + "' needs a value");
            // Catches both "--game=" and an empty next argument.
            if (value.empty())
                throw UsageError("option '--" + name + "' needs a value");
        } else if (equals != std::string::npos) {
            throw UsageError("option '--" + name + "' takes no value");
        }
        parsed.options.emplace(name, std::move(value));
    }
    return parsed;
}

} // namespace kvx::cli
