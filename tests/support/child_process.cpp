/*
 * Runs test code in a forked child with a time limit and narrows what a process may do or affect.
 * RunInChild carries the body's string back through a pipe, then has WaitChild collect the child.
 * The other two functions change the calling process for good, so a caller that must stay
 * unaffected needs a child for them.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace halvora::test {

// Returns the raw wait status, to be read with WIFEXITED and the like. timedOut may be null and is
// only ever set to true, so the caller initialises it.
int WaitChild(pid_t pid, std::chrono::steady_clock::time_point deadline, bool* timedOut) {
    int status = 0;
    while (true) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return status;
        if (std::chrono::steady_clock::now() > deadline) {
            if (timedOut != nullptr) *timedOut = true;
            ::kill(pid, SIGKILL);
            // A killed child ends at once; nothing is left to wait for but the kernel.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// An empty string from the body is a valid result; nullopt means a failed pipe or fork, a timeout,
// or a child that did not exit with 0.
std::optional<std::string> RunInChild(const std::function<std::string()>& body,
                                      std::chrono::milliseconds timeout) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string result = body();
        size_t done = 0;
        while (done < result.size()) {
            ssize_t n = ::write(fds[1], result.data() + done, result.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(1);
            done += static_cast<size_t>(n);
        }
        // _exit skips exit handlers and stdio flushing, which would otherwise repeat work
        // inherited from the parent.
        _exit(0);
    }
    ::close(fds[1]);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string result;
    bool timedOut = false;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file arrives once no write end is open, which is why the parent closed its own
        // copy before reading.
        if (n <= 0) break;
        result.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // After a timeout the deadline becomes now, so a child still running is killed almost
    // immediately; otherwise it gets the remaining time to exit.
    int status = WaitChild(pid, timedOut ? std::chrono::steady_clock::now() : deadline, &timedOut);
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

bool DropFilePermissionOverrides() {
    if (::geteuid() != 0) return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // Capabilities sit in 32-bit words: CAP_FOWNER is 3, so word 0, bit 3. Clearing permitted
        // as well keeps the process from raising it again.
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The order matters: unshare first, so that the recursive switch to private touches only the new
// namespace and later mounts do not spread back.
bool PrivateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace halvora::test
