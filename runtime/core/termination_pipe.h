#pragma once
// The ways a running backup is ended from outside by the system: SIGTERM,
// SIGINT and SIGHUP. A signal handler may do almost nothing safely, so it
// sets a flag and writes the signal's number into a pipe; the UI thread reads
// the pipe once its event loop runs (the window layer watches the read end),
// and waits that run without an event loop (the /WAIT: delay, the totals
// lock, the halt of the copy) look at the flag.
//
// Installed first thing at the program's start, before the copy thread
// exists, so that no moment of a run is left to the signals' default action.
// A signal that comes before the window exists stays in the pipe until the
// window reads it.

#include <atomic>
#include <vector>

#include "common/core/export.h"

namespace halvora {

class HALVORA_EXPORT TerminationPipe {
public:
    // Installs the handlers. False when the pipe cannot be made (the default
    // actions then stay). Installing twice does nothing.
    static bool Install();
    // Puts the previous handlers back and closes the pipe.
    static void Uninstall();
    static bool Installed();

    // The end to watch for reading; -1 while not installed.
    static int ReadEnd();
    // The signal numbers that arrived since the last call, oldest first.
    static std::vector<int> TakeSignals();

    // Set by the handlers (and by the end of the desktop session); cleared
    // only when the handlers are installed.
    static const std::atomic<bool>& RequestedFlag();
    static bool Requested() { return RequestedFlag().load(); }
    static void MarkRequested();
};

}  // namespace halvora
