#pragma once
// The process's file creation mask, read without changing it (umask(2) can
// only be read by setting it, which would race with other threads creating
// files).

#include <sys/types.h>

#include <optional>

namespace halvora {

// nullopt when the system does not tell.
std::optional<mode_t> ProcessUmask();

}  // namespace halvora
