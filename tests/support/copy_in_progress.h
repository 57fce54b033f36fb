#pragma once
// How far the copy a backup run is writing has got, seen from outside: a
// copy is written without a name or under a temporary name until it is
// complete, so it is found among the files the run's process holds open.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace halvora::test {

// The size of the largest file that process `pid` holds open in `folder`
// without its final name yet (a file without a name, or a temporary name);
// 0 when there is none.
std::uintmax_t CopyInProgress(const std::string& folder, pid_t pid);

}  // namespace halvora::test
