#include "unix_link.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace kvx::test {

namespace {

// The Unix path of a Windows one, by wine's own export; empty where there is none.
std::string unixPathOf(const std::filesystem::path& path) {
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr)
        return {};
    char* name = unixName(std::filesystem::absolute(path).c_str());
    if (name == nullptr)
        return {};
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

} // namespace

// Windows makes no Unix link: wine starts the Unix ln, as it starts any Unix program it is given.
void makeUnixLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    // Wine lists no link to nothing: such a link is made to a file put there for the while, and
    // the file taken away once the link is seen.
    std::error_code missing;
    const bool dangling = !std::filesystem::exists(target, missing);
    if (dangling)
        std::ofstream(target).put('\n');
    const std::string from = unixPathOf(target);
    const std::string at = unixPathOf(link);
    ASSERT_FALSE(from.empty() || at.empty()) << "not under wine: " << link;
    // Quoted as a Windows command line is, which wine splits into the Unix program's arguments.
    std::wstring command = L"Z:\\bin\\ln -s \"" + std::filesystem::path(from).wstring() +
                           L"\" \"" + std::filesystem::path(at).wstring() + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &start, &process))
        << GetLastError();
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Wine may not wait for a Unix program: the link is looked for in its folder's listing until
    // it stands there.
    for (int i = 0; i < 200; ++i) {
        std::error_code error;
        for (std::filesystem::directory_iterator entry(link.parent_path(), error), end;
             !error && entry != end; entry.increment(error))
            if (entry->path().filename() == link.filename()) {
                if (dangling) {
                    ASSERT_TRUE(std::filesystem::remove(target, error)) << target;
                }
                return;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FAIL() << "no link made at " << link;
}

} // namespace kvx::test
