#include "game/car_info.h"

#include "game/zip_package.h"
#include "platform/file_system.h"

namespace kvx {

std::filesystem::path infoFilePath(const InstallState& state) {
    return state.packageFolder / pathFromUtf8(state.carName + "_Info.txt");
}

LineReader openInfoFile(const InstallState& state) {
    if (!state.packageZip)
        return openReader(infoFilePath(state), Links::Refused);
    // The line reader's own bound on a line, for each of the 19 the installer reads: an info
    // file bigger than that is not one.
    const std::string name = state.carName + "_Info.txt";
    return readerOnText(packageFileBytes(*state.packageZip, name, 20 * longestLine),
                        infoFilePath(state));
}

std::string readDescriptorEntry(LineReader& reader) {
    // An editor's byte order mark is no part of the car's first line, and in the middle of the
    // game's descriptor it would spoil the line it joins.
    skipByteOrderMark(reader);
    std::string entry(CRLF);
    entry += joinLines(reader, 9);
    return entry;
}

std::string readStringsEntry(LineReader& reader) {
    return joinLines(reader, 10);
}

} // namespace kvx
