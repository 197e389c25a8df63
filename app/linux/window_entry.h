#pragma once

// The two ways into the Linux window, as the window's own module exports them (window_entry.cpp,
// built into a shared library that the program carries inside itself): the program binds the
// window toolkit only when a window opens, so that every command starts without it.

extern "C" {

// The window on the package: a zip given (UTF-8), or else the program's own folder when zip is
// null. Returns the program's exit status.
int kvxWindowMain(int argc, char** argv, const char* zip);

// The Installed cars window alone on the game folder (UTF-8), for the manage command. Returns the
// exit status.
int kvxManageWindow(const char* gameFolder);
}
