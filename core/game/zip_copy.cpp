#include "game/zip_copy.h"

#include "platform/file_system.h"

#include <algorithm>
#include <vector>

namespace kvx {

namespace {

// Components with "/" or "\" between them, in ASCII lower case: the systems that make such
// copies match names without regard to case.
std::vector<std::string> componentsOf(std::string_view path) {
    std::vector<std::string> components(1);
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!components.back().empty())
                components.emplace_back();
        } else {
            components.back() += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
    }
    if (components.back().empty())
        components.pop_back();
    return components;
}

} // namespace

bool looksLikeZipCopy(std::string_view packageFolder, std::string_view temporaryFolder) {
    const std::vector<std::string> package = componentsOf(packageFolder);
    const std::vector<std::string> temporary = componentsOf(temporaryFolder);
    if (temporary.empty() || package.size() <= temporary.size() ||
        !std::equal(temporary.begin(), temporary.end(), package.begin()))
        return false;
    for (std::size_t i = temporary.size(); i < package.size(); ++i)
        if (package[i].size() > 4 && package[i].ends_with(".zip"))
            return true;
    return false;
}

std::string invalidArchiveMessage(const std::filesystem::path& packageFolder) {
    std::string message = "invalid archive";
    const std::filesystem::path temporary = temporaryFolder();
    if (!temporary.empty() && looksLikeZipCopy(utf8Of(packageFolder), utf8Of(temporary)))
        message += "\n" + std::string(unpackFirstAdvice);
    return message;
}

} // namespace kvx
