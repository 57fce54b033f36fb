#include "runtime/gui/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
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
    int savedErrno = errno;
    g_requested.store(true);
    unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do when the pipe is full: a close is already on its way.
    [[maybe_unused]] ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}
}  // namespace

const std::atomic<bool>& TerminationSignals::RequestedFlag() { return g_requested; }

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    g_requested.store(false);
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
    } else {
        notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // The copy thread's file calls must not fail with EINTR because of us.
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], &action, &g_previous[i]);
        }
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this] {
            g_requested.store(true);
            emit TerminationRequested(0);
        });
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            g_requested.store(true);
            emit TerminationRequested(0);
        });
    }
}

TerminationSignals::~TerminationSignals() {
    if (g_pipe[0] < 0) return;
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_requested.store(false);
}

void TerminationSignals::ReadPipe() {
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) emit TerminationRequested(byte);
}

}  // namespace halvora
