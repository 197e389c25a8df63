// The one conversion every path meets before a Windows file call: any length, any separator.

#include "platform/file_system.h"
#include "platform/long_path.h"

#include <gtest/gtest.h>

using namespace kvx;

namespace {

std::string shown(const std::wstring& text) {
    return std::string(text.begin(), text.end()); // the cases are ASCII
}

} // namespace

TEST(ExtendedLengthPath, MakesEveryPathAbsoluteWithThePrefixTheSystemTakesAtAnyLength) {
    struct Case {
        const wchar_t* path;
        const wchar_t* current;
        const wchar_t* expected;
    };
    const std::wstring deep(300, L'd');
    const std::vector<Case> cases = {
        // A drive path.
        {LR"(C:\Games\KVX\assets\cars)", LR"(D:\x)", LR"(\\?\C:\Games\KVX\assets\cars)"},
        {LR"(C:\)", LR"(D:\x)", LR"(\\?\C:\)"},
        {LR"(c:\Games\)", LR"(D:\x)", LR"(\\?\c:\Games)"},
        // A network path.
        {LR"(\\server\share\Games\KVX)", LR"(C:\)", LR"(\\?\UNC\server\share\Games\KVX)"},
        {LR"(//server/share/Games)", LR"(C:\)", LR"(\\?\UNC\server\share\Games)"},
        {LR"(\\server\share)", LR"(C:\)", LR"(\\?\UNC\server\share)"},
        {LR"(\\server\share\..\..\other)", LR"(C:\)", LR"(\\?\UNC\server\share\other)"},
        // Relative paths, in the current folder.
        {LR"(assets\cars)", LR"(C:\Games\KVX)", LR"(\\?\C:\Games\KVX\assets\cars)"},
        {LR"(..\Other\.\x.txt)", LR"(C:\Games\KVX\)", LR"(\\?\C:\Games\Other\x.txt)"},
        {LR"(x.txt)", LR"(\\?\C:\Games)", LR"(\\?\C:\Games\x.txt)"},
        {LR"(x.txt)", LR"(\\?\UNC\server\share\Games)", LR"(\\?\UNC\server\share\Games\x.txt)"},
        {LR"(\Games\x.txt)", LR"(D:\Work)", LR"(\\?\D:\Games\x.txt)"},
        {LR"(\Games\x.txt)", LR"(\\server\share\Work)", LR"(\\?\UNC\server\share\Games\x.txt)"},
        {LR"(C:Games\x.txt)", LR"(C:\Work)", LR"(\\?\C:\Work\Games\x.txt)"},
        {LR"(C:Games\x.txt)", LR"(D:\Work)", LR"(\\?\C:\Games\x.txt)"},
        {LR"(..\..\..\..)", LR"(C:\a\b)", LR"(\\?\C:\)"},
        // Already in that form, or a device: left as they are.
        {LR"(\\?\C:\Games\..\x)", LR"(D:\)", LR"(\\?\C:\Games\..\x)"},
        {LR"(\\?\UNC\server\share\x)", LR"(D:\)", LR"(\\?\UNC\server\share\x)"},
        {LR"(\\.\COM1)", LR"(D:\)", LR"(\\.\COM1)"},
        // Forward slashes and doubled separators.
        {LR"(C:/Games//KVX/assets/cars/)", LR"(D:\)", LR"(\\?\C:\Games\KVX\assets\cars)"},
        {LR"(assets/strings\us//Car_Strings_US.txt)", LR"(C:\Games/KVX)",
         LR"(\\?\C:\Games\KVX\assets\strings\us\Car_Strings_US.txt)"},
        // Names the prefix lets through as they are: check refuses them in a package.
        {LR"(C:\Games\name. )", LR"(D:\)", LR"(\\?\C:\Games\name. )"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(extendedLengthPath(c.path, c.current)), shown(c.expected))
            << shown(c.path) << " in " << shown(c.current);

    // Past the old limit of 260 characters, the same.
    EXPECT_EQ(extendedLengthPath(LR"(C:\)" + deep + LR"(\car)", L""),
              LR"(\\?\C:\)" + deep + LR"(\car)");
}
