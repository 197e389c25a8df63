/*
 * Takes a car's two entries from one reader, which moves on as it reads: the descriptor's nine
 * lines must be read before the strings' ten.
 */
#include "car_info.h"

#include "file_system.h"

namespace kvx {

std::filesystem::path infoFilePath(const InstallState& state) {
    return state.packageFolder / pathFromUtf8(state.carName + "_Info.txt");
}

std::string readDescriptorEntry(LineReader& reader) {
    std::string entry(CRLF);
    entry += joinLines(reader, 9);
    return entry;
}

std::string readStringsEntry(LineReader& reader) {
    return joinLines(reader, 10);
}

} // namespace kvx
