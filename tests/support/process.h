#pragma once
// Runs one of our programs as a child process for end-to-end tests.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace halvora::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if any
    bool timedOut = false;
    std::string standardError;
    std::string standardOutput;
};

struct ProcessOptions {
    std::map<std::string, std::string> environment;  // added to (and overriding) ours
    std::vector<std::string> unsetEnvironment;       // removed from ours
    std::string workingFolder;
    std::chrono::milliseconds timeout{60000};
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// A child that runs while the test goes on; its output goes to files.
struct StartedProcess {
    int pid = -1;
    std::string standardOutputFile;
    std::string standardErrorFile;
};
StartedProcess StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options,
                            const std::string& outputFolder);
// Waits for the child to end (killing it when options.timeout has passed);
// the output is read from its files.
ProcessResult WaitProcess(const StartedProcess& process, std::chrono::milliseconds timeout);

// build/bin, where the programs and their data lie.
std::string BinDir();
// The project's source folder.
std::string SourceDir();
// A folder that looks like an installed Halvora (binaries linked, data copied)
// inside the given temp folder, so a test may change its Language.ini.
std::string MakeProgramFolder(const std::string& tempFolder, const std::string& languageIni);
// How the end-to-end tests start a program nobody watches: offscreen,
// unattended, effects recorded in <folder>/effects.log instead of done,
// messages in English, started in folder.
ProcessOptions UnattendedRunOptions(const std::string& folder,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(120));

// The delivered Language.ini, plus lines appended at its end (the settings block).
std::string DeliveredLanguageIni();
// The delivered Language.ini with these settings lines ("KEY=value" each
// ended by CR LF) in place of its own.
std::string DeliveredLanguageIniWith(const std::string& settingsLines);

}  // namespace halvora::test
