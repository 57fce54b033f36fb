#pragma once
// Running out of file handles is the machine's state, not a fault of the file
// or folder at hand, and is reported as such.

#include <cerrno>

namespace halvora {

// The LOGING key of an entry that failed for want of file handles.
inline constexpr const char* kTooManyOpenFiles = "ERROR_TOO_MANY_FILES";

inline bool TooManyOpenFiles(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace halvora
