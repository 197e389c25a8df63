#pragma once

#include <stdexcept>
#include <string>

namespace kvx {

// The one failure of the installer's file work. Its description is written for the player: it
// names the file and the system's reason, and is shown as it stands.
class InstallError : public std::runtime_error {
public:
    explicit InstallError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

} // namespace kvx
