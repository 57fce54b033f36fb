#pragma once
// Names for a file that is written beside its final place and renamed over it
// only when complete, so that no final name ever holds partial content.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace halvora {

// ".hv~1f2e3d4c.tmp": a copy of the engine in its destination folder. A later
// run that visits the folder removes such leftovers of a killed one.
std::string TemporaryName();
bool IsTemporaryName(std::string_view name);

// ".total.txt.1f2e3d4c.tmp" for "total.txt": a file the programs keep of
// their own (totals, scripts, settings). Never taken for a copy's leftover.
std::string TemporaryNameFor(std::string_view finalName);
bool IsTemporaryNameFor(std::string_view name, std::string_view finalName);

// Creates a new, empty file (`mode` as for open(): the umask applies) under a
// fresh name of TemporaryNameFor in the folder of `path`, trying another name
// when one is taken. Returns the descriptor open for writing and sets
// `temporaryPath`, or -1 with errno.
int CreateTemporaryBeside(const std::string& path, mode_t mode, std::string& temporaryPath);

}  // namespace halvora
