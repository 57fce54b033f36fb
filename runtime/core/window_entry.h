#pragma once
// The seam between the runtime program and its window library. The program
// itself needs no Qt: it launches the run (the copy thread works from then
// on) and only then loads the window library from its own folder, checks that
// it comes from the same build as the core library they share, and calls its
// entry, which shows the run and returns the exit status.

#include "common/core/export.h"
#include "runtime/core/run_launch.h"

namespace halvora {

inline constexpr const char* kWindowLibraryFile = "halvora-window.so";
inline constexpr const char* kWindowEntryName = "HalvoraShowRun";
// A text equal to CoreBuildStamp() of the build that made the library.
inline constexpr const char* kWindowStampName = "HalvoraWindowBuildStamp";

// argc and argv as the program got them (Qt takes its own options there).
using WindowEntry = int (*)(int argc, char** argv, RunLaunch& launch);

}  // namespace halvora
