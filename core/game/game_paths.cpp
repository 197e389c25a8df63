/*
 * Builds the paths of the game's files in the spelling the disk uses, and judges whether a name
 * can serve as one path component. The path functions all go through gamePath, which looks at the
 * disk on every call and keeps nothing between calls.
 */
#include "game/game_paths.h"

#include "platform/file_system.h"

#include <string>

namespace kvx {

std::filesystem::path gamePath(const std::filesystem::path& gameFolder,
                               std::initializer_list<std::string_view> components) {
    std::filesystem::path path = gameFolder;
    for (std::string_view component : components) {
        // The exact spelling wins where several stand side by side. Each component is sought in
        // the path resolved so far, so with "Assets" on disk, "cars" is looked up inside "Assets".
        std::filesystem::path exact = path / pathFromUtf8(component);
        if (entryExists(exact))
            path = std::move(exact);
        else if (auto name = findNameIgnoringCase(path, component))
            path /= pathFromUtf8(*name);
        else
            path = std::move(exact);
    }
    return path;
}

std::filesystem::path carsFolderPath(const std::filesystem::path& gameFolder) {
    return gamePath(gameFolder, {"assets", "cars"});
}

std::filesystem::path descriptorPath(const std::filesystem::path& gameFolder) {
    return gamePath(gameFolder, {"assets", "cars", "Car_Descriptor.txt"});
}

std::array<std::filesystem::path, 4> stringsFilePaths(const std::filesystem::path& gameFolder) {
    return {
        gamePath(gameFolder, {"assets", "strings", "us", "Car_Strings_US.txt"}),
        gamePath(gameFolder, {"assets", "strings", "us", "Car_Strings_USzombie.txt"}),
        gamePath(gameFolder, {"assets", "strings", "uk", "Car_Strings_UK.txt"}),
        gamePath(gameFolder, {"assets", "strings", "uk", "Car_Strings_UKzombie.txt"}),
    };
}

bool isSingleName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (isFolderSeparator(c))
            return false;
    const std::filesystem::path path = pathFromUtf8(name);
    // On Windows filename() drops a drive, so "C:name" yields "name", which differs from the whole
    // path and is refused.
    return path.filename() == path;
}

} // namespace kvx
