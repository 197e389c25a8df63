/*
 * Rewrites a Windows path as text into its prefixed, absolute form, without asking the system
 * anything. A path that is not fully absolute is first joined to the current folder, or to a drive
 * or share root, and passed through extendedLengthPath a second time. An absolute one is split
 * into a prefix that stays fixed and a rest whose components are resolved one by one.
 */
#include "platform/long_path.h"

#include <algorithm>
#include <vector>

namespace kvx {

namespace {

bool isSlash(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool isDrive(std::wstring_view path) {
    return path.size() >= 2 && path[1] == L':' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

bool isNetworkPath(std::wstring_view path) {
    return path.size() >= 2 && isSlash(path[0]) && isSlash(path[1]);
}

// The current folder without the prefix, so that it can be joined to like any path.
std::wstring withoutPrefix(std::wstring_view path) {
    // The longer prefix is tested first because the shorter one matches it too, and would leave
    // "UNC\server\share" with no leading slashes.
    if (path.starts_with(L"\\\\?\\UNC\\"))
        return L"\\\\" + std::wstring(path.substr(8));
    if (path.starts_with(L"\\\\?\\"))
        return std::wstring(path.substr(4));
    return std::wstring(path);
}

// The drive ("C:") or network share ("\\\\server\\share") a path begins with.
std::wstring rootOf(std::wstring_view path) {
    if (isDrive(path))
        return std::wstring(path.substr(0, 2));
    if (isNetworkPath(path)) {
        // For "\\server\share\rest" the first pass stops at 8, after the server, and steps over
        // the slash; the second stops at 14, after the share. A path that ends at the server is
        // taken whole.
        std::size_t end = 2;
        for (int part = 0; part < 2 && end <= path.size(); ++part) {
            while (end < path.size() && !isSlash(path[end]))
                ++end;
            if (part == 0 && end < path.size())
                ++end;
        }
        return std::wstring(path.substr(0, end));
    }
    return {};
}

} // namespace

std::wstring extendedLengthPath(std::wstring_view path, std::wstring_view currentFolder) {
    // This comes before the other tests because both prefixes begin with two slashes and would
    // pass for a network path. Returning an empty path here also lets the code below read path[0].
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\") || path.empty())
        return std::wstring(path);
    const std::wstring current = withoutPrefix(currentFolder);

    std::wstring prefix;
    std::wstring_view rest;
    std::wstring joined;
    if (isNetworkPath(path)) {
        // "\\\\server\\share\\rest": server and share stay the root that ".." cannot leave.
        const std::wstring root = rootOf(path);
        prefix = L"\\\\?\\UNC\\" + root.substr(2);
        std::replace(prefix.begin(), prefix.end(), L'/', L'\\');
        rest = path.substr(root.size());
    } else if (isDrive(path) && path.size() > 2 && isSlash(path[2])) {
        prefix = std::wstring(L"\\\\?\\") + std::wstring(path.substr(0, 2));
        rest = path.substr(2);
    } else if (isDrive(path)) {
        // "C:name" is relative to the current folder when that is on the same drive.
        const bool sameDrive = isDrive(current) && (current[0] | 0x20) == (path[0] | 0x20);
        // On another drive the name is taken from that drive's root: with "D:\x" as the current
        // folder, "C:name" becomes "C:\name".
        joined = sameDrive ? current + L"\\" + std::wstring(path.substr(2))
                           : std::wstring(path.substr(0, 2)) + L"\\" + std::wstring(path.substr(2));
        return extendedLengthPath(joined, {});
    } else if (isSlash(path[0])) {
        // Without a drive or share in the current folder there is nothing to complete the path
        // with, so it is returned unchanged.
        if (rootOf(current).empty())
            return std::wstring(path);
        return extendedLengthPath(rootOf(current) + std::wstring(path), {});
    } else {
        if (rootOf(current).empty())
            return std::wstring(path);
        return extendedLengthPath(current + L"\\" + std::wstring(path), {});
    }

    // The components are views into the caller's path or the joined string, so that text must
    // outlive the loop that builds the result. "C:\a\.\b\..\c" leaves a and c, which gives
    // "\\?\C:\a\c".
    std::vector<std::wstring_view> components;
    while (!rest.empty()) {
        while (!rest.empty() && isSlash(rest.front()))
            rest.remove_prefix(1);
        std::size_t end = 0;
        while (end < rest.size() && !isSlash(rest[end]))
            ++end;
        const std::wstring_view component = rest.substr(0, end);
        rest.remove_prefix(end);
        if (component.empty() || component == L".")
            continue;
        if (component == L"..") {
            // At the root ".." has nothing to remove and is dropped, so the path cannot climb into
            // the prefix.
            if (!components.empty())
                components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    std::wstring result = prefix;
    for (const std::wstring_view component : components) {
        result += L'\\';
        result += component;
    }
    // A drive's root keeps its separator: "\\\\?\\C:" alone would name no folder.
    if (components.empty() && !prefix.starts_with(L"\\\\?\\UNC\\"))
        result += L'\\';
    return result;
}

} // namespace kvx
