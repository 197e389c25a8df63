#include "car_info.h"

namespace kvx {

std::filesystem::path infoFilePath(const InstallState& state) {
    return state.packageFolder / (state.carName + "_Info.txt");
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
