/*
 * Turns the system's file lock into a GameLock that also remembers its folder. Both ways in try
 * the same path: tryTake asks once and reports a held lock as null, while take asks again until a
 * deadline, then throws.
 */
#include "change/game_lock.h"

#include "install_error.h"
#include "platform/file_system.h"
#include "platform/file_system_lock.h"

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace kvx {

namespace {

constexpr auto lockWait = std::chrono::seconds(2);
constexpr auto lockRetry = std::chrono::milliseconds(50);

fs::path lockPath(const fs::path& gameFolder) {
    return gameFolder / pathFromUtf8(gameLockFileName);
}

} // namespace

GameLock::GameLock(fs::path gameFolder, std::unique_ptr<FileLock> lock)
    : gameFolder_(std::move(gameFolder)), lock_(std::move(lock)) {}
// Defaulted here because the header only declares FileLock, and unique_ptr needs the complete type
// to delete it.
GameLock::GameLock(GameLock&&) noexcept = default;
GameLock& GameLock::operator=(GameLock&&) noexcept = default;
GameLock::~GameLock() = default;

std::unique_ptr<GameLock> GameLock::tryTake(const fs::path& gameFolder) {
    std::optional<FileLock> lock = tryLockFile(lockPath(gameFolder));
    if (!lock)
        return nullptr;
    // The constructor is private, so make_unique could not reach it.
    return std::unique_ptr<GameLock>(
        new GameLock(gameFolder, std::make_unique<FileLock>(std::move(*lock))));
}

GameLock GameLock::take(const fs::path& gameFolder) {
    // A steady clock, so setting the system time neither stretches nor cuts the wait.
    const auto giveUp = std::chrono::steady_clock::now() + lockWait;
    for (;;) {
        if (std::optional<FileLock> lock = tryLockFile(lockPath(gameFolder)))
            return GameLock(gameFolder, std::make_unique<FileLock>(std::move(*lock)));
        // Looked at only after a failed try, so at least one try is made.
        if (std::chrono::steady_clock::now() >= giveUp)
            throw InstallError(std::string(anotherInstallerWords) + " (" + utf8Of(gameFolder) +
                                   "). Wait for it to finish, then try again.",
                               ErrorKind::AnotherInstaller);
        std::this_thread::sleep_for(lockRetry);
    }
}

} // namespace kvx
