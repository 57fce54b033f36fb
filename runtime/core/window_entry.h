#pragma once
// The seam between the runtime program and its window library. The program
// itself needs no Qt: it launches the run (the copy thread works from then
// on) and only then loads the window library from its own folder and calls
// its entry, which shows the run and returns the exit status. Both sides are
// built together from this tree; the library's undefined names are the
// program's own (it exports them).

#include "common/core/clock.h"
#include "runtime/core/run_launch.h"

namespace halvora {

inline constexpr const char* kWindowLibraryFile = "halvora-window.so";
inline constexpr const char* kWindowEntryName = "HalvoraShowRun";

// argc and argv as the program got them (Qt takes its own options there).
using WindowEntry = int (*)(int argc, char** argv, RunLaunch& launch);

}  // namespace halvora
