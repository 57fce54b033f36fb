#pragma once
// The totals file (two lines: megabytes and files copied by all runs so far)
// and the status flag files left for the administrator.

#include <cstdint>
#include <string>

namespace halvora {

inline constexpr const char* kFlagOk = "hv_ok.flag";
inline constexpr const char* kFlagErrorUser = "hv_error_user.flag";
inline constexpr const char* kFlagErrorFile = "hv_error_file.flag";

// Adds a run to the totals file under an exclusive lock and replaces the file
// atomically. Failures are silent (false).
bool UpdateTotalsFile(const std::string& path, std::uint64_t copiedBytes, std::uint64_t copiedFiles);

// True when any of the three flag files exists in the folder (ending in "/").
bool AnyFlagFilePresent(const std::string& flagFolder);
void DeleteFlagFiles(const std::string& flagFolder);

enum class RunOutcome { Completed, StoppedByUser, Interrupted };

// Deletes the three flag files, then writes the one that the outcome calls for.
void WriteFlagFiles(const std::string& flagFolder, RunOutcome outcome, bool createAll,
                    size_t errorCount);

}  // namespace halvora
