// The shell's program launcher: a program is started by its name as given, else from the
// folder of the calling program, without arguments and without waiting (unless asked).
#pragma once

#include <string>

#include "ce/types.h"

namespace shell {

enum class LaunchFallback { OwnFolder, None };

// The new process's handle (the caller closes it), or null when the file is in neither place
// or the start failed. With `wait` the call returns once the process has ended.
ce::HANDLE LaunchProgram(const char16_t* path, bool wait, int show,
                         LaunchFallback fallback = LaunchFallback::OwnFolder);

// The folder of the calling program's file with its closing backslash.
std::u16string OwnFolder();

// True when the file can be opened for reading.
bool FileReadable(const char16_t* path);

// A window with this title exists (any class).
bool WindowExists(const char16_t* title);
// Posts to the window with this title when it exists; false when there is none.
bool PostToTitle(const char16_t* title, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam = 0);

}  // namespace shell
