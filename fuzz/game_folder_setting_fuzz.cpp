// Any bytes as the setting file: the folder read from it is the first line less its leading
// spaces, never holds a line end or a NUL byte (which would cut the path short), and reads back
// unchanged from the file the installer writes.

#include "fuzz_support.h"

#include "game/game_folder_setting.h"
#include "texts/line_reader.h"

#include <algorithm>

using namespace kvx;
using namespace kvx::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = bytesOf(data, size);
    const std::string folder = parseGameFolderSetting(bytes);

    KVX_FUZZ_CHECK(folder.find_first_of("\r\n") == std::string::npos);
    KVX_FUZZ_CHECK(folder.find('\0') == std::string::npos);
    KVX_FUZZ_CHECK(!folder.starts_with(' '));

    // It is the whole first line after the leading spaces, or nothing when that line is empty or
    // holds a NUL byte.
    const std::size_t start = std::min(bytes.find_first_not_of(' '), bytes.size());
    const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    const std::string_view line = bytes.substr(start, end - start);
    KVX_FUZZ_CHECK(folder == line || (folder.empty() && line.find('\0') != std::string_view::npos));

    if (!folder.empty())
        KVX_FUZZ_CHECK(parseGameFolderSetting(textFileBytes(folder)) == folder);
    return 0;
}
