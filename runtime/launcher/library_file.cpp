/*
 * Checks an ELF library from the outside in, without mapping it: file type, ELF header, the two
 * header tables, then the segments. Each step relies on the one before, as the table positions
 * come from the header and the segment ranges from the program header table. The first failed
 * check returns its reason, and FileHandle closes the descriptor on each return.
 */
#include "runtime/launcher/library_file.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace halvora {
namespace {

// Closes the descriptor on every way out.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads exactly size bytes or fails. pread may deliver less than asked, so the loop goes on from
// done; a result of 0 means the file ended early and counts as failure.
bool ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// offset + count * each <= size, without overflow.
bool Within(std::uint64_t offset, std::uint64_t count, std::uint64_t each, std::uint64_t size) {
    if (offset > size) return false;
    // Divides instead of multiplying, since count * each could wrap around. With offset 64, each
    // 56 and size 1000, 936 / 56 gives 16, so 13 entries pass and 17 fail. The check above keeps
    // size - offset from going below zero.
    if (each != 0 && count > (size - offset) / each) return false;
    return true;
}

}  // namespace

std::string WhyNotLoadable(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO return, so that the file type check below can refuse it;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return path + ": " + std::strerror(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return path + ": not a regular file";
    const auto size = static_cast<std::uint64_t>(info.st_size);

    ElfW(Ehdr) header{};
    if (!ReadAt(file.get(), &header, sizeof header, 0)) return path + ": too short for a library";
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return path + ": not an ELF file";
    const unsigned char nativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    if (header.e_ident[EI_CLASS] != nativeClass || header.e_type != ET_DYN) {
        return path + ": not a shared library of this machine";
    }
    // The entry size must match exactly, because the table is read straight into an array of
    // ElfW(Phdr) below.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
        !Within(header.e_phoff, header.e_phnum, header.e_phentsize, size)) {
        return path + ": program headers lie outside the file (cut short?)";
    }
    // Linkers usually put this table near the end of the file, so it reveals a cut that the
    // program headers miss. A library without section headers has a count of 0 and passes.
    if (header.e_shnum != 0 && !Within(header.e_shoff, header.e_shnum, header.e_shentsize, size)) {
        return path + ": section headers lie outside the file (cut short?)";
    }
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!ReadAt(file.get(), segments.data(), segments.size() * sizeof(ElfW(Phdr)),
                header.e_phoff)) {
        return path + ": program headers cannot be read";
    }
    for (const ElfW(Phdr) & segment : segments) {
        // Every part of the file the loader maps or reads must be there.
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
        // Tests p_filesz, not p_memsz: the memory size may be larger, as zero-filled data such as
        // .bss takes no room in the file.
        if (!Within(segment.p_offset, 1, segment.p_filesz, size)) {
            return path + ": a segment lies outside the file (cut short?)";
        }
    }
    return {};
}

}  // namespace halvora
