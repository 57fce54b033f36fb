#pragma once
// Loads the runtime's window library from the program's folder.

#include <string>

#include "runtime/core/window_entry.h"

namespace halvora {

struct WindowLibrary {
    WindowEntry entry = nullptr;
    std::string error;  // why entry is null
};

// The library's file, when it is there to be loaded: checked before the run
// starts, so a program without its window never starts a backup that nobody
// could see or stop.
bool WindowLibraryPresent(const std::string& programFolder);
WindowLibrary LoadWindowLibrary(const std::string& programFolder);

}  // namespace halvora
