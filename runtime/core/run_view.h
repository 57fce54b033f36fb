#pragma once
// The states of one backup run and what a view of it is told. The run
// controller moves between the states; a view (the backup window, or a test)
// shows each state it is told of and forwards the user's clicks back.

namespace halvora {

enum class RunState {
    Created,       // nothing loaded yet
    Refused,       // the run must not start: no totals, no flags (end state)
    Prepared,      // settings, copy buffer and script loaded; flag files checked
    Running,       // the copy thread works
    Pausing,       // Pause asked for; the thread goes on to its next safe point
    Paused,        // the thread stands at a safe point
    StopPending,   // Stop asked for; the thread goes on to its next safe point
    StopQuestion,  // the thread stands; the Stop question waits for its answer
    Closing,       // the run ends; the thread goes on to its next safe point or its end
    Closed,        // log, totals and flags written; the exit status is final (end state)
};

const char* RunStateName(RunState state);

// Why a run is ended from outside.
enum class InterruptCause {
    WindowClosed,  // the program ends its window's run: the user may still see the error list
    Signal,        // SIGTERM, SIGINT, SIGHUP, the end of the session: nobody waits for a dialog
};

class RunView {
public:
    virtual ~RunView() = default;
    // Called on the UI thread by every move, after the move. The view must
    // not call a move of the controller from inside this call (queue it).
    virtual void RunStateChanged(RunState from, RunState to) = 0;
};

// The view of a run that nobody watches yet: it is told nothing.
class UnwatchedRunView : public RunView {
public:
    void RunStateChanged(RunState, RunState) override {}
};

}  // namespace halvora
