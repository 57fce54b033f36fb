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

int Percent(std::uint64_t done, std::uint64_t size) {
    double value = static_cast<double>(done) / (static_cast<double>(size) / 100.0);
    if (value >= 100.0) return 100;
    if (value <= 0.0) return 0;
    return static_cast<int>(value);
}

}  // namespace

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
        // Never past the end: beyond it lies a hole, or what the file grew by.
        size_t want = size - copied;
        if (end > offset + copied) want = std::min<std::uint64_t>(want, end - offset - copied);
        ssize_t n = KernelCopy(in, out, want);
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
    const size_t blockSize = static_cast<size_t>(run_.Buffer.size());
    const std::uint64_t size = static_cast<std::uint64_t>(copy.before.st_size);
    currentFileDone_ = 0;
    if (size >= kLargeFileBlocks * blockSize) {
        ReportPath(copy.sourcePath, true);
        ::posix_fadvise(copy.source, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    // Fewer blocks than bytes: the file has holes (or is compressed), and
    // only its data is copied, or a 4 GiB file holding 1 MiB of data would
    // need 4 GiB in the backup. Whole files skip the extra calls.
    const bool mayHaveHoles = static_cast<std::uint64_t>(copy.before.st_blocks) * 512 < size;
    if (!mayHaveHoles) return CopyRegion(copy, 0, size);
    std::uint64_t at = 0;
    while (at < size) {
        off_t data = ::lseek(copy.source, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // nothing but a hole to the end
        // A file system that cannot tell has no holes to keep.
        if (data < 0) data = static_cast<off_t>(at);
        if (static_cast<std::uint64_t>(data) >= size) break;  // grown meanwhile
        off_t hole = ::lseek(copy.source, data, SEEK_HOLE);
        std::uint64_t end = hole < 0 ? size : std::min(size, static_cast<std::uint64_t>(hole));
        SkipHole(static_cast<std::uint64_t>(data) - at);
        if (::lseek(copy.source, data, SEEK_SET) != data ||
            !destination_->Seek(copy.target, data)) {
            return CopyStep::Failed("ERROR_4");
        }
        CopyStep step = CopyRegion(copy, static_cast<std::uint64_t>(data), end);
        if (!step.GoesOn()) return step;
        at = std::max(end, static_cast<std::uint64_t>(data) + 1);
    }
    SkipHole(size > at ? size - at : 0);
    // A hole at the end is a size, not data.
    if (!destination_->SetSize(copy.target, static_cast<off_t>(size))) {
        return CopyStep::Failed("ERROR_4");
    }
    return CopyStep::Next();
}

void TMyThreadCopy::SkipHole(std::uint64_t length) {
    run_.CurrentJobRef().DoneBytes += length;
    currentFileDone_ += length;
}

CopyStep TMyThreadCopy::CopyRegion(FileCopy& copy, std::uint64_t offset, std::uint64_t end) {
    TJob& job = run_.CurrentJobRef();
    const size_t blockSize = static_cast<size_t>(run_.Buffer.size());
    char* buffer = run_.Buffer.data();
    // Files that report no size (those of /proc, for example) are read plainly.
    bool inKernel = end > 0;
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
                CopyBlockInKernel(copy.source, copy.target, block, offset, end, count);
            written = count;
            if (result == KernelResult::Failed) {
                failed = true;
            } else if (result == KernelResult::Unsupported ||
                       (count < block && offset + count < end)) {
                // The kernel stopped before the end the file had: read on
                // plainly from where it stopped, and let a read say where the
                // file ends.
                inKernel = false;
                switched = true;
            }
        } else {
            // Never read past the end into a hole, which would be written as
            // zeros.
            size_t want =
                end == 0 ? blockSize
                : offset < end
                    ? static_cast<size_t>(std::min<std::uint64_t>(blockSize, end - offset))
                    : 0;
            ssize_t n = ReadBlock(copy.source, buffer, want, offset, end);
            // A failed read is an error of the file, never its end.
            if (n < 0) return CopyStep::Failed("ERROR_4");
            count = static_cast<size_t>(n);
            written = count > 0 ? destination_->Write(copy.target, buffer, count) : 0;
        }
        offset += count;
        job.DoneBytes += count;
        currentFileDone_ += count;
        if (failed) return CopyStep::Failed("ERROR_4");
        if (written < count) return CopyStep::DestinationFailed("ERROR_4");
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
