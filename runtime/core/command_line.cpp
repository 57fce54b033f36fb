/*
 * Turns the argument list into TRunParams fields in one left-to-right pass, so a repeated switch
 * with a valid value overwrites the earlier one. Switches are matched on an upper-cased copy,
 * while values and the script path come from the argument as typed. IsBackupDay tests a weekday
 * against day text of the form that /DAY: stores.
 */
#include "runtime/core/command_line.h"

#include "common/core/ascii.h"
#include "common/core/language.h"

namespace halvora {

namespace {
// The switch's value: the argument from the character after the switch name,
// at most 15 characters.
std::string SwitchValue(const std::string& arg, size_t nameLength) {
    if (arg.size() <= nameLength) return {};
    return arg.substr(nameLength, 15);
}
}  // namespace

std::optional<CommandLineError> ParseCommandLine(const std::vector<std::string>& args,
                                                 const std::string& computerName,
                                                 TRunParams& params) {
    std::optional<CommandLineError> error;
    for (const std::string& arg : args) {
        if (arg.empty()) break;
        const std::string upper = UpperCase(arg);
        if (upper == "/BACKUP") {
            params.ShutdownAfter = false;
        } else if (upper == "/BACKUP_SHUTDOWN") {
            params.ShutdownAfter = true;
        } else if (upper == "/CYCLE") {
            params.Cycle = true;
        } else if (StartsWith(upper, "/DAY:")) {
            // "/DAY:246" stores "246"; a bare "/DAY:" stores an empty text, which IsBackupDay
            // matches to no weekday.
            params.Days = Contains(upper, "/DAY:ALL") ? std::string("ALL") : SwitchValue(arg, 5);
        } else if (StartsWith(upper, "/MEM:")) {
            std::string value = SwitchValue(arg, 5);
            int size = 0;
            if (value.empty()) {
                params.BufferSize = kEmptyMemBufferSize;
            } else if (ParseInt32(value, size)) {
                params.BufferSize = size;
            } else if (!error) {
                // A bad value leaves BufferSize as it was and parsing goes on, so later switches
                // still count.
                error = CommandLineError{"/MEM:", value};
            }
        } else if (StartsWith(upper, "/WAIT:")) {
            std::string value = SwitchValue(arg, 6);
            long long seconds = 0;
            if (value.empty()) {
                params.WaitMs = 0;
            } else if (ParseInt64(value, seconds) && seconds * 1000 <= INT32_MAX &&
                       seconds * 1000 >= INT32_MIN) {
                // Seconds become 32-bit milliseconds: 2147483 gives 2147483000 and fits, while
                // 2147484 would pass 2147483647 and is reported.
                params.WaitMs = static_cast<std::int32_t>(seconds * 1000);
            } else if (!error) {
                error = CommandLineError{"/WAIT:", value};
            }
        } else {
            params.ScriptPath = ReplaceComputerName(arg, computerName);
        }
    }
    return error;
}

bool IsBackupDay(const std::string& days, int weekday) {
    if (UpperCase(days) == "ALL") return true;
    // The weekday must be a single digit: 4 becomes '4', which is found in "246", while 3 is not.
    return days.find(static_cast<char>('0' + weekday)) != std::string::npos;
}

}  // namespace halvora
