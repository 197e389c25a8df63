// Any bytes as a zip: opening it and reading each entry either refuses with InstallError or
// gives entries whose names stay inside their folder and whose bytes are exactly as many as
// declared, through buffers of a fixed size.

#include "fuzz_support.h"

#include "platform/zip_reader.h"

#include <filesystem>
#include <fstream>
#include <random>

using namespace kvx;
using namespace kvx::fuzz;

namespace {

// One file per process for the zip's bytes: the reader takes a zip from the disk.
const std::filesystem::path& zipFile() {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("kvx-fuzz-zip-" + std::to_string(std::random_device()()) + ".zip");
    return file;
}

bool staysInside(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string component = name.substr(start, end - start);
        if (component == "." || component == "..")
            return false;
        if (end >= name.size() - 1)
            return true;
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(zipFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        const ZipArchive zip = openZip(zipFile());
        for (const ZipEntry& entry : zip.entries) {
            KVX_FUZZ_CHECK(staysInside(entry.name));
            KVX_FUZZ_CHECK(entry.method == 0 || entry.method == 8);
            std::uint64_t given = 0;
            try {
                readZipEntry(zip, entry, [&](std::string_view piece) {
                    KVX_FUZZ_CHECK(piece.size() <= 256 * 1024);
                    given += piece.size();
                    KVX_FUZZ_CHECK(given <= entry.size);
                });
                KVX_FUZZ_CHECK(given == entry.size);
            } catch (const InstallError&) {
                KVX_FUZZ_CHECK(given <= entry.size);
            }
        }
    } catch (const InstallError&) {
    }
    std::error_code ignored;
    std::filesystem::remove(zipFile(), ignored);
    return 0;
}
