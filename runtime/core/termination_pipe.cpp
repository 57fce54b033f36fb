/*
 * Keeps one pipe, one flag and the saved handlers for the whole process. Install makes the pipe
 * before hooking the signals, OnSignal feeds flag and pipe, and TakeSignals drains the pipe
 * without clearing the flag. A read end of 0 or more is what marks the pipe as installed.
 */
#include "runtime/core/termination_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace halvora {

namespace {
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
struct sigaction g_previous[kSignals.size()];

void OnSignal(int signalNumber) {
    // The write may change errno under the code that was interrupted.
    int savedErrno = errno;
    // Set before the write, so whoever the byte wakes already finds the flag set.
    g_requested.store(true);
    unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do when the pipe is full: a close is already on its way.
    [[maybe_unused]] ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}
}  // namespace

bool TerminationPipe::Install() {
    if (Installed()) return true;
    g_requested.store(false);
    // Non-blocking at both ends: a full pipe cannot hang the handler, nor an empty one
    // TakeSignals.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The copy thread's file calls must not fail with EINTR because of us.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
    return true;
}

void TerminationPipe::Uninstall() {
    if (!Installed()) return;
    // Handlers go back before the pipe closes, or a signal could write to a closed descriptor.
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_requested.store(false);
}

bool TerminationPipe::Installed() { return g_pipe[0] >= 0; }

int TerminationPipe::ReadEnd() { return g_pipe[0]; }

std::vector<int> TerminationPipe::TakeSignals() {
    std::vector<int> taken;
    unsigned char byte = 0;
    while (Installed() && ::read(g_pipe[0], &byte, 1) == 1) taken.push_back(byte);
    return taken;
}

const std::atomic<bool>& TerminationPipe::RequestedFlag() { return g_requested; }

// Sets the flag alone; no byte is written, so a watcher of ReadEnd is not woken.
void TerminationPipe::MarkRequested() { g_requested.store(true); }

}  // namespace halvora
