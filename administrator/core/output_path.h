#pragma once
// Where a wizard writes the file whose name the administrator typed, and why
// a write there failed, in the system's words.
//
// A name without a folder ("NetLogon.bat") is put in the user's home folder:
// the folder the program happened to be started from is no place anyone
// would look for it afterwards.

#include <string>

namespace halvora::admin {

// The path as typed when it is absolute, else the path inside home.
// An empty name stays empty (the writers refuse it).
std::string ResolveOutputPath(const std::string& typed, const std::string& home);

// Why a file cannot be written at path, found by looking at the path and its
// folder ("No such file or directory", "Permission denied", "Is a
// directory", ...); empty when nothing in the way can be seen.
std::string WriteProblem(const std::string& path);

}  // namespace halvora::admin
