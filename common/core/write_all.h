#pragma once
// Writing a whole buffer to a file descriptor: write() may take only part of
// it (pipes, network shares, a full disk) or be cut short by a signal.

#include <cstddef>
#include <string_view>

namespace halvora {

// Writes until all `size` bytes are taken or the file refuses more; returns
// how many were written. Less than `size` means a failure, with errno set
// (EIO when the file took nothing and gave no reason).
size_t WriteFully(int fd, const char* data, size_t size);

inline bool WriteAll(int fd, std::string_view data) {
    return WriteFully(fd, data.data(), data.size()) == data.size();
}

}  // namespace halvora
