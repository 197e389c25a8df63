#include "game/game_places.h"

#include "platform/fault_seam.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace kvx {

namespace {

// Where other installers keep their copy of the setting. Tests move it into a folder of their
// own, so that they neither touch nor share the real one.
fs::path sharedSettingFolder() {
    if (!faults::sharedSettingFolder().empty())
        return faults::sharedSettingFolder();
    return pathFromUtf8("c:\\");
}

} // namespace

std::vector<SettingFile> settingFiles() {
    const fs::path fileName = pathFromUtf8("KVX Car install.ini");
    std::vector<SettingFile> files;
    const fs::path local = userConfigFolder();
    if (!local.empty())
        files.push_back({local / fileName, false});
    files.push_back({sharedSettingFolder() / fileName, !files.empty()});
    return files;
}

std::string_view deniedFolderAdvice() {
    return "Run the installer as administrator to install into this game folder.";
}

std::vector<fs::path> steamCommonFolders() {
    std::vector<fs::path> folders;
    // Steam names its folder for the user, and for the machine in the 32-bit view of the registry.
    for (const std::string& steam :
         {registryText(RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"),
          registryText(RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Valve\\Steam",
                       "InstallPath"),
          registryText(RegistryRoot::LocalMachine, "SOFTWARE\\Valve\\Steam", "InstallPath")}) {
        if (!steam.empty())
            folders.push_back(pathFromUtf8(steam).make_preferred() / "steamapps" / "common");
    }
    folders.push_back(pathFromUtf8("C:\\Program Files (x86)\\Steam\\steamapps\\common"));
    return folders;
}

} // namespace kvx
