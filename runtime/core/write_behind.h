#pragma once
// Gets the disk writing what a job writes while the job goes on. Every so
// many bytes copied, a thread of its own asks the kernel to write back the
// file systems written to (syncfs: many small files go in few requests, and
// the wait is that thread's, not the copy's), so the flush at the job's end
// finds little left to write. Nothing relies on it: that flush still waits
// for every byte and reports every write error.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace halvora {

class WriteBehind {
public:
    // A write-back is asked for after every `stretch` bytes written.
    explicit WriteBehind(std::uint64_t stretch = std::uint64_t{32} << 20);
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // The file system that holds the open folder `folder` is written to
    // (once per file system); its folder is opened anew, not shared, so that
    // a write error reported to this thread is still reported to the flush.
    void Watch(dev_t device, int folder);
    // `bytes` more were written to the file systems watched.
    void Wrote(std::uint64_t bytes);
    // Waits for the write-back under way and lets go of the file systems.
    void End();

    // Write-backs asked for and done since the start (for tests).
    std::uint64_t Done() const;

private:
    void Serve();

    const std::uint64_t stretch_;
    std::uint64_t sinceLast_ = 0;  // the writer's own count
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::pair<dev_t, int>> folders_;  // under the mutex
    bool wanted_ = false;
    bool ending_ = false;
    std::uint64_t done_ = 0;
    std::thread thread_;
};

}  // namespace halvora
