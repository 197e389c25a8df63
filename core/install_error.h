#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace kvx {

// What stopped the installer, told apart so that a front end chooses its exit status from the
// error itself (exitStatusOf, exit_status.h) and never looks at the game again to find out.
enum class ErrorKind {
    FileFailure,      // a file or folder could not be read, written, made or removed
    InUse,            // another program holds the file open
    AnotherInstaller, // another installer holds the game's lock
    Refused,          // something is not as the installer left it (an edited entry, a link, a
                      // folder of the player's) or not what it can take (not a plain name)
    Damaged,          // a receipt or a setting the installer cannot read back
    NotTheGame,       // no game folder known, or it holds no KVX4400.exe
    CarFolderExists,  // a folder of the car's name is in assets/cars already
    CarNameRefused,   // the car's name cannot be its folder
    InvalidArchive,   // no ".h" file names the package's car
    NoSuchCar,        // the car is not in the game (with a receipt, where one is needed)
};

// The one failure of the installer's file work. Its description is written for the player: it
// names the file and the system's reason, and is shown as it stands. Where a system call failed,
// cause is its error, for a caller that words its own status from it.
class InstallError : public std::runtime_error {
public:
    explicit InstallError(const std::string& description, ErrorKind kind = ErrorKind::FileFailure,
                          std::error_code cause = {})
        : std::runtime_error(description), kind_(kind), cause_(cause) {}
    std::string description() const { return what(); }
    ErrorKind kind() const { return kind_; }
    std::error_code cause() const { return cause_; }

private:
    ErrorKind kind_;
    std::error_code cause_;
};

} // namespace kvx
