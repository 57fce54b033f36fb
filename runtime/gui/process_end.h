#pragma once
// Whether the runtime's windows are drawn on a screen, and how the program
// ends once its work is done where they are not.

namespace halvora {

// True where the program may end without tearing Qt down: no screen (so no
// display server to say goodbye to, no clipboard to hand over) and no
// sanitizer that checks the teardown.
bool MayEndWithoutTeardown(bool onScreen);

// Flushes the standard streams and ends the process with status, without
// destructors. Only for a program whose files are all written and closed.
[[noreturn]] void EndWithoutTeardown(int status);

}  // namespace halvora
