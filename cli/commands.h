#pragma once

// The commands of the command line, each over the core, and what they share.

#include "arguments.h"
#include "console.h"

#include "game/package_check.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kvx::cli {

int runCheck(const ParsedArguments& arguments, Console& console);
int runInstallCommand(const ParsedArguments& arguments, Console& console);
int runList(const ParsedArguments& arguments, Console& console);
int runUninstall(const ParsedArguments& arguments, Console& console);
int runManage(const ParsedArguments& arguments, Console& console);
int runRepair(const ParsedArguments& arguments, Console& console);
int runUpdate(const ParsedArguments& arguments, Console& console);
int runPack(const ParsedArguments& arguments, Console& console);

// One finding as check prints it: FILE:LINE: SEVERITY: TEXT, the file as the package was given.
void printFinding(const std::filesystem::path& package, const Finding& finding, Console& console);
// Checks the package and prints each finding; whether it passed (no error, and with strict no
// warning).
bool checkPrinting(const std::filesystem::path& package, bool strict,
                   InstallerCopies installerCopies, Console& console);

// The "Installed cars" window on a game folder, for manage: given by a program that has windows.
// Returns the exit status.
using ManageWindow = int (*)(const std::filesystem::path& gameFolder);
void setManageWindow(ManageWindow window);

// A path given on the command line.
std::filesystem::path pathFromArgument(const std::string& argument);

// The folder that --game names, or else the remembered one; nothing, after saying why on err,
// when none is known or it holds no KVX4400.exe.
std::optional<std::filesystem::path> gameFolderFor(const ParsedArguments& arguments,
                                                   Console& console);

// The package folder that the positional argument names, or else the program's own folder.
std::filesystem::path packageFolderFor(const ParsedArguments& arguments);

} // namespace kvx::cli
