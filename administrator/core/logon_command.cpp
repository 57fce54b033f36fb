/*
 * Turns the wizard's choices into the runtime's arguments and, for the batch and registry files,
 * into one command line. LaunchArguments fixes the order, and LaunchCommandLine joins its result.
 * The runtime path is joined as given, so RuntimeForCommandLine has to quote it beforehand.
 */
#include "administrator/core/logon_command.h"

namespace halvora::admin {

char DayDigit(int box) { return box == kDayBoxCount - 1 ? '1' : static_cast<char>('2' + box); }

std::string DaySwitch(const LauncherChoices& choices) {
    if (choices.EveryDay) return "/DAY:ALL";
    std::string days = "/DAY:";
    for (int box = 0; box < kDayBoxCount; ++box) {
        if (choices.DayTicks[static_cast<size_t>(box)]) days += DayDigit(box);
    }
    // Boxes 0 and 6 give /DAY:21; with no box ticked the bare /DAY: remains.
    return days;
}

std::vector<std::string> LaunchArguments(const LauncherChoices& choices) {
    std::vector<std::string> args;
    args.push_back(choices.ShutdownAfter ? "/BACKUP_SHUTDOWN" : "/BACKUP");
    args.push_back(choices.ScriptPath);
    args.push_back(DaySwitch(choices));
    if (choices.Cycle) args.push_back("/CYCLE");
    if (choices.SpecialSettings) {
        args.push_back("/MEM:" + std::to_string(choices.Memory));
        // A wait of zero or less leaves the switch out, while /MEM: is written whatever its value.
        if (choices.Wait > 0) args.push_back("/WAIT:" + std::to_string(choices.Wait));
    }
    return args;
}

std::string RuntimeForCommandLine(const std::string& runtimePath) {
    if (runtimePath.find_first_of(" &|<>^(),;=") == std::string::npos) return runtimePath;
    return "\"" + runtimePath + "\"";
}

std::string LaunchCommandLine(const std::string& shortRuntimePath, const LauncherChoices& choices) {
    std::vector<std::string> args = LaunchArguments(choices);
    std::string command = shortRuntimePath;
    // Index 1 is the script's place in LaunchArguments, so the two must change together.
    for (size_t i = 0; i < args.size(); ++i) {
        // The script argument is the only one that may hold blanks.
        command += i == 1 ? " \"" + args[i] + "\"" : " " + args[i];
    }
    return command;
}

}  // namespace halvora::admin
