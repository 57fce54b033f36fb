#pragma once
// Turns the ways a running backup is ended from outside into one Qt signal on
// the UI thread: SIGTERM, SIGINT and SIGHUP (through a self-pipe, as a signal
// handler may do nothing else safely), and the end of the desktop session
// (commitDataRequest, aboutToQuit). The backup window answers each with its
// interrupted close: halt the copy, flush the log, count what was copied.

#include <QObject>
#include <atomic>

class QSocketNotifier;

namespace halvora {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Installs the signal handlers; one instance at a time.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the previous handlers back.
    ~TerminationSignals() override;

    // Set by the signal handler itself, so that waits that run without the
    // event loop (the /WAIT: delay, the totals lock, the halt of the copy)
    // can give up at once. Stays false while no instance exists.
    static const std::atomic<bool>& RequestedFlag();
    static bool Requested() { return RequestedFlag().load(); }

signals:
    // The signal number, or 0 for the end of the session.
    void TerminationRequested(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace halvora
