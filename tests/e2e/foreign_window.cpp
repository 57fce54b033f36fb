// A window library as another build would leave it: its own stamp, and an
// entry that must never be called (calling it kills the program, which the
// test sees as a signal death instead of an unwatched backup).

#include <cstdlib>

#include "runtime/core/window_entry.h"

extern "C" HALVORA_EXPORT const char HalvoraWindowBuildStamp[] = "0.9-another-build";

extern "C" HALVORA_EXPORT int HalvoraShowRun(int, char**, halvora::RunLaunch&) { std::abort(); }
