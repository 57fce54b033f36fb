#pragma once
// Whether a file may be handed to the dynamic loader at all. The loader maps
// a library by its program headers: a file cut short below them kills the
// process with SIGBUS on first touch, and a FIFO in the library's place
// blocks its open for ever. So the file is first opened without blocking,
// must be a regular file, and its ELF headers and loadable segments must lie
// within its size.

#include <string>

namespace halvora {

// Empty when the file at path looks loadable; else why not, in a few words.
std::string WhyNotLoadable(const std::string& path);

}  // namespace halvora
