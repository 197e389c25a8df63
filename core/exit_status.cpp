#include "exit_status.h"

namespace kvx {

ExitStatus exitStatusOf(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NotTheGame:
        return NotTheGame;
    case ErrorKind::CarFolderExists:
        return CarFolderExists;
    case ErrorKind::CarNameRefused:
        return CarNameRefused;
    case ErrorKind::InvalidArchive:
        return InvalidArchive;
    case ErrorKind::NoSuchCar:
        return NoSuchCar;
    case ErrorKind::FileFailure:
    case ErrorKind::InUse:
    case ErrorKind::AnotherInstaller:
    case ErrorKind::Refused:
    case ErrorKind::Damaged:
        break;
    }
    // Nothing changed, and the description says why: the status of every failure of file work.
    return Failed;
}

} // namespace kvx
