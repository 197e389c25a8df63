#include "game/game_places.h"

#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace kvx {

std::vector<SettingFile> settingFiles() {
    const fs::path config = userConfigFolder();
    if (config.empty())
        return {};
    return {{config / "KVX Car install.ini"}};
}

std::string_view deniedFolderAdvice() {
    return {};
}

std::vector<fs::path> steamCommonFolders() {
    const fs::path home = homeFolder();
    if (home.empty())
        return {};
    // The first is the link Steam keeps to wherever it is installed; the second its own default.
    return {home / ".steam" / "steam" / "steamapps" / "common",
            home / ".local" / "share" / "Steam" / "steamapps" / "common"};
}

} // namespace kvx
