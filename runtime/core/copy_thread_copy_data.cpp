// The data of one file's copy: moved by the kernel where it can, else read
// and written through the run's buffer, block by block so that pause and stop
// act in between; and the progress it makes.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/core/copy_thread.h"
#include "runtime/core/copy_thread_file_copy.h"

namespace halvora {

namespace {

// Files at least this many blocks long have their path shown as soon as their
// copy starts, whatever the report interval says.
constexpr std::uint64_t kLargeFileBlocks = 16;

// The kernel's copy moves whole pages, sixteen buffers' worth per call (at
// most 4 MiB, never less than one buffer): the copy buffer's size (80 KiB and
// one byte by default) is for reads and writes of our own, and a large file
// copied in such steps costs many calls at odd offsets. A small /MEM: still
// means small steps; stop and pause act after each.
size_t KernelBlock(size_t blockSize) {
    constexpr size_t kPage = 4096;
    constexpr size_t kMost = 4 << 20;
    size_t pages = (blockSize + kPage - 1) / kPage * kPage;
    return std::max(blockSize, std::min(pages * 16, kMost));
}

// Reads until the block is full or the file ends: a short count then means
// the end of the file and nothing else. -1 on a read error. `end` is the
// size the file had when it was opened (0: unknown); a block that reaches it
// needs no further read to learn that the file ends there.
ssize_t ReadBlock(int fd, char* buffer, size_t size, std::uint64_t offset, std::uint64_t end) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
        if (end != 0 && offset + done == end) break;
    }
    return static_cast<ssize_t>(done);
}

int Percent(std::uint64_t done, std::uint64_t size) {
    double value = static_cast<double>(done) / (static_cast<double>(size) / 100.0);
    if (value >= 100.0) return 100;
    if (value <= 0.0) return 0;
    return static_cast<int>(value);
}

}  // namespace

ssize_t TMyThreadCopy::KernelCopy(int in, int out, size_t size) {
    return destination_->CopyIn(in, out, size);
}

// The kernel's copy of one block: the same loop as read and write, without
// the bytes passing through our buffer. Unsupported: the kernel cannot copy
// between these files (any more); `copied` bytes were copied before that.
TMyThreadCopy::KernelResult TMyThreadCopy::CopyBlockInKernel(int in, int out, size_t size,
                                                             std::uint64_t offset,
                                                             std::uint64_t end, size_t& copied) {
    copied = 0;
    while (copied < size && offset + copied != end) {
        ssize_t n = KernelCopy(in, out, size - copied);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                               errno == EOPNOTSUPP || errno == EBADF;
            return unsupported ? KernelResult::Unsupported : KernelResult::Failed;
        }
        if (n == 0) break;
        copied += static_cast<size_t>(n);
    }
    return KernelResult::Done;
}

CopyStep TMyThreadCopy::CopyData(FileCopy& copy) {
    TJob& job = run_.CurrentJobRef();
    const size_t blockSize = static_cast<size_t>(run_.Buffer.size());
    char* buffer = run_.Buffer.data();
    const std::uint64_t sizeAtOpen = static_cast<std::uint64_t>(copy.before.st_size);
    currentFileDone_ = 0;
    if (sizeAtOpen >= kLargeFileBlocks * blockSize) {
        ReportPath(copy.sourcePath, true);
        ::posix_fadvise(copy.source, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    std::uint64_t offset = 0;
    // Files that report no size (those of /proc, for example) are read plainly.
    bool inKernel = sizeAtOpen > 0;
    const size_t kernelBlock = KernelBlock(blockSize);
    while (true) {
        if (!PassGate()) return CopyStep::Quiet();
        const size_t block = inKernel ? kernelBlock : blockSize;
        size_t count = 0;
        size_t written = 0;
        bool failed = false;
        bool switched = false;
        if (inKernel) {
            KernelResult result =
                CopyBlockInKernel(copy.source, copy.target, block, offset, sizeAtOpen, count);
            written = count;
            if (result == KernelResult::Failed) {
                failed = true;
            } else if (result == KernelResult::Unsupported ||
                       (count < block && offset + count < sizeAtOpen)) {
                // The kernel stopped before the size the file had: read on
                // plainly from where it stopped, and let a read say where the
                // file ends.
                inKernel = false;
                switched = true;
            }
        } else {
            ssize_t n = ReadBlock(copy.source, buffer, blockSize, offset, sizeAtOpen);
            // A failed read is an error of the file, never its end.
            if (n < 0) return CopyStep::Failed("ERROR_4");
            count = static_cast<size_t>(n);
            written = count > 0 ? destination_->Write(copy.target, buffer, count) : 0;
        }
        offset += count;
        job.DoneBytes += count;
        currentFileDone_ += count;
        if (failed || written < count) return CopyStep::Failed("ERROR_4");
        run_.CopiedBytes += count;
        ShowProgress();
        if (switched) continue;
        if (count < block) return CopyStep::Next();
    }
}

void TMyThreadCopy::ShowProgress() {
    const TJob& job = run_.CurrentJobRef();
    std::optional<int> file;
    std::optional<int> jobBar;
    if (currentFileSize_ != 0) file = Percent(currentFileDone_, currentFileSize_);
    if (job.TotalBytes != 0) jobBar = Percent(job.DoneBytes, job.TotalBytes);
    // Only changes are reported: the window has nothing to redraw otherwise.
    bool changed = (file && *file != lastFilePercent_) || (jobBar && *jobBar != lastJobPercent_);
    if (!changed) return;
    if (file) lastFilePercent_ = *file;
    if (jobBar) lastJobPercent_ = *jobBar;
    observer_.Progress(file, jobBar);
}

}  // namespace halvora
