#pragma once
// The runtime's command-line values and the two run-state flags that the
// start-up reads after the backup window has closed.

#include <atomic>
#include <cstdint>
#include <string>

namespace halvora {

inline constexpr std::int32_t kDefaultBufferSize = 80 * 1024 + 1;
inline constexpr std::int32_t kEmptyMemBufferSize = 8192;

struct TRunParams {
    bool ShutdownAfter = false;
    // Written by the copy thread (Finished) and the Stop confirmation or an
    // interrupting close (UserStopped, Interrupted); read after the window closed.
    std::atomic<bool> Finished{false};
    std::atomic<bool> UserStopped{false};
    // The run was ended from outside (session end, SIGTERM, window manager):
    // neither finished nor confirmed by the user.
    std::atomic<bool> Interrupted{false};
    std::string ScriptPath;
    std::int32_t BufferSize = kDefaultBufferSize;
    std::int32_t WaitMs = 0;
    std::string Days = "ALL";
    bool Cycle = false;
};

// Exit status of halvora, for scripts and administrators.
enum class ExitStatus : int {
    Success = 0,        // ran without errors, not a backup day, or help shown
    RunWithErrors = 1,  // ran to its end and recorded errors
    Stopped = 2,        // stopped by the user or interrupted
    Refused = 3,        // refused to start
};

}  // namespace halvora
