#pragma once
// Reading a file descriptor to its end: read() may return less than asked
// for at any time, or be cut short by a signal.

#include <string>

namespace halvora {

// Appends everything up to the end of the file to `content`. False on a read
// error, with errno set; what was read before stays in `content`.
bool ReadAll(int fd, std::string& content);

}  // namespace halvora
