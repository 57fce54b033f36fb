#pragma once
// Turns the ways a running backup is ended from outside into one Qt signal on
// the UI thread: SIGTERM, SIGINT and SIGHUP (read from the termination pipe),
// and the end of the desktop session (commitDataRequest, aboutToQuit). The
// backup window answers each with its interrupted close: halt the copy, flush
// the log, count what was copied.

#include <QObject>
#include <atomic>

#include "runtime/core/termination_pipe.h"

class QSocketNotifier;

namespace halvora {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Watches the termination pipe, installing it when the program has not
    // done so yet; one instance at a time. Signals that arrived before are
    // reported once the event loop runs.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the previous handlers back when this instance installed them.
    ~TerminationSignals() override;

    static const std::atomic<bool>& RequestedFlag() { return TerminationPipe::RequestedFlag(); }
    static bool Requested() { return TerminationPipe::Requested(); }

signals:
    // The signal number, or 0 for the end of the session.
    void TerminationRequested(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* notifier_ = nullptr;
    bool installedHere_ = false;
};

}  // namespace halvora
