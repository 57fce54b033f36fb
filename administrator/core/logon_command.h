#pragma once
// The runtime's command line as the logon launcher files carry it: the
// runtime, the backup or shutdown switch, the quoted script, the day list,
// then /CYCLE, /MEM: and /WAIT:, always in that order.

#include <array>
#include <string>
#include <vector>

namespace halvora::admin {

// Day boxes in their order on the page: Monday ... Saturday, then Sunday.
inline constexpr int kDayBoxCount = 7;

// What the administrator chose in the wizard, as plain values.
struct LauncherChoices {
    std::string RuntimePath;  // as typed
    std::string ScriptPath;   // as typed; never shortened
    bool ShutdownAfter = false;
    bool EveryDay = true;
    std::array<bool, kDayBoxCount> DayTicks{};  // counted only when EveryDay is false
    bool Cycle = false;
    bool SpecialSettings = false;  // when false, MEM and WAIT are never written
    int Memory = 8192;
    int Wait = 10;
};

// The runtime's weekday digit of a day box (box 0 Monday gives '2', box 6
// Sunday gives '1').
char DayDigit(int box);

// "/DAY:ALL", or "/DAY:" with the digits of the ticked boxes in box order.
std::string DaySwitch(const LauncherChoices& choices);

// The runtime's arguments after its path, the script path as one argument
// without quotes.
std::vector<std::string> LaunchArguments(const LauncherChoices& choices);

// The one-line command of the batch and registry files: the runtime path as
// given (possibly empty), then each argument after one blank, the script path
// in double quotes.
std::string LaunchCommandLine(const std::string& shortRuntimePath, const LauncherChoices& choices);

// The runtime path as the command line's first word: as typed, in double
// quotes when it holds a blank or a character cmd would act on outside
// quotes (& | < > ^ ( ) , ; =), so it stays one word that runs the program.
std::string RuntimeForCommandLine(const std::string& runtimePath);

}  // namespace halvora::admin
