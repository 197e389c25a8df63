/*
 * Builds a zip from a package folder's files and the installer programs named in the request, and
 * returns the file count and the SHA-256 of the zip. packPackage settles the sorted file list
 * first, then writeEntries streams it into a temporary file beside the target, which takes the
 * target's place only once the zip is finished. Each byte written is hashed on the way, so the
 * result is never read back.
 */
#include "game/package_pack.h"

#include "game/installer_copies.h"
#include "game/package_scan.h"
#include "install_error.h"
#include "platform/file_system.h"
#include "platform/sha256.h"
#include "platform/windows_names.h"
#include "platform/zip_writer.h"

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace kvx {

namespace {

struct PackedFile {
    std::string name; // in the car's folder
    fs::path source;
    bool program = false;
};

bool isInstallerName(const std::string& name) {
    const std::string lower = lowerAscii(name);
    return lower == lowerAscii(windowsProgramName) || lower == lowerAscii(linuxProgramName);
}

std::vector<PackedFile> packedFiles(const PackRequest& request) {
    std::vector<PackedFile> files;
    // The folder's copies are dropped even when the request gives no program in their place, so
    // the zip cannot hold two files of one installer name.
    for (const std::string& name : scanPackage(request.packageFolder))
        if (!isInstallerName(name))
            files.push_back({name, request.packageFolder / pathFromUtf8(name), false});
    if (!request.windowsProgram.empty())
        files.push_back({windowsProgramName, request.windowsProgram, true});
    if (!request.linuxProgram.empty())
        files.push_back({linuxProgramName, request.linuxProgram, true});
    // The programs were added at the end; sorting again puts them in their place and keeps the
    // order of entries fixed.
    std::sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) {
        return comesBefore(a.name, b.name);
    });
    return files;
}

void writeEntries(const PackRequest& request, const std::vector<PackedFile>& files,
                  ReplacementWriter& out, Sha256& sha) {
    // Without a time in the request, changing the date of the newest file changes the zip's bytes
    // and hash even if no content changed.
    std::int64_t time = 0;
    if (request.time)
        time = *request.time;
    else
        for (const PackedFile& file : files)
            time = std::max(time, modifiedSecondsOf(file.source));
    ZipWriter zip;
    zip.sink = [&](std::string_view bytes) {
        writeToReplacement(out, bytes);
        addBytes(sha, bytes);
    };
    zip.time = zipTimeOf(time);
    std::vector<char> buffer(256 * 1024);
    for (const PackedFile& file : files) {
        // The source is opened inside the callback, so each call reads it from the start; one
        // buffer serves all files.
        addZipFile(zip, request.carName + "/" + file.name, file.program, [&](const auto& piece) {
            FileReader reader =
                openFileReader(file.source, file.program ? Links::Followed : Links::Refused);
            while (const std::size_t n = readSome(reader, buffer.data(), buffer.size()))
                piece(std::string_view(buffer.data(), n));
        });
    }
    // The zip's closing directory goes through the sink too, so the hash is complete only after
    // this.
    finishZip(zip);
}

} // namespace

PackResult packPackage(const PackRequest& request) {
    // Listed before the temporary file exists, so that file cannot be packed when the zip is
    // written into the package folder.
    const std::vector<PackedFile> files = packedFiles(request);
    Replacement replacement = prepareReplacement(request.zip);
    replacement.temporary = unusedNameBeside(replacement.target, ".new");
    ReplacementWriter out = openReplacement(replacement);
    Sha256 sha;
    try {
        writeEntries(request, files, out, sha);
    } catch (const InstallError& error) {
        // The temporary file goes with the failure; one that cannot go is named.
        out.out.reset();
        std::string description = error.description();
        if (const std::error_code left = removeEntry(replacement.temporary))
            description += " (" + utf8Of(replacement.temporary) +
                           " could not be removed: " + reasonOf(left) + ")";
        throw InstallError(description, error.kind());
    }
    finishReplacement(out);
    completeReplacement(replacement);
    return {files.size(), finishedHex(sha)};
}

} // namespace kvx
