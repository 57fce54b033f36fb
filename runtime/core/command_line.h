#pragma once
// The runtime's command line. An argument is a switch only when, upper-cased,
// it is exactly /BACKUP, /BACKUP_SHUTDOWN or /CYCLE, or begins with /DAY:,
// /MEM: or /WAIT: (every absolute path holds "/", so the classic "contains a
// slash" rule cannot tell a switch from a script path here). Every other
// non-empty argument is the script path; the last one wins. The first empty
// argument ends the parsing.

#include <optional>
#include <string>
#include <vector>

#include "runtime/core/run_params.h"

namespace halvora {

struct CommandLineError {
    std::string Switch;  // "/MEM:" or "/WAIT:"
    std::string Value;   // the text that is not a valid value
};

// Fills the command-line fields of params (which the caller has reset).
// Returns the first invalid /MEM: or /WAIT: value, if any.
std::optional<CommandLineError> ParseCommandLine(const std::vector<std::string>& args,
                                                 const std::string& computerName,
                                                 TRunParams& params);

// True when today's weekday digit (1 = Sunday ... 7 = Saturday) may run.
bool IsBackupDay(const std::string& days, int weekday);

}  // namespace halvora
