#pragma once

// One installer at a time per game: an exclusive lock on the hidden file ".kvx-lock" in the game
// folder, held from recovery to the end of a change. The system drops it when the process ends,
// however it ends. The file stays in the game folder for good (it holds nothing).
//
// Only the transaction (game_change.h) and the look that recovers when the lock is free
// (recoverIfLockFree, recovery.h) take it: a front end never does, so that no path of the program
// recovers a journal without holding the lock of the change that wrote it.

#include <filesystem>
#include <memory>
#include <string_view>

namespace kvx {

class FileLock;

inline constexpr std::string_view gameLockFileName = ".kvx-lock";

// The words every refusal for a game held by another installer begins with.
inline constexpr std::string_view anotherInstallerWords = "Another installer is changing this game";

class GameLock {
public:
    // Waits about 2 s for another installer to finish, then raises InstallError: "Another
    // installer is changing this game (<folder>). Wait for it to finish, then try again." Also
    // raises InstallError when the lock file cannot be made (a missing or read-only game folder,
    // or a link in its place, which is never followed).
    static GameLock take(const std::filesystem::path& gameFolder);
    // Without waiting: nothing when another installer holds the game.
    static std::unique_ptr<GameLock> tryTake(const std::filesystem::path& gameFolder);

    const std::filesystem::path& gameFolder() const { return gameFolder_; }

    GameLock(GameLock&&) noexcept;
    GameLock& operator=(GameLock&&) noexcept;
    ~GameLock();

private:
    GameLock(std::filesystem::path gameFolder, std::unique_ptr<FileLock> lock);
    std::filesystem::path gameFolder_;
    std::unique_ptr<FileLock> lock_;
};

} // namespace kvx
