// Autostart entries read by GLib itself (Gio.DesktopAppInfo, as GNOME-type
// desktops read them): for folder and file names that a shell or a desktop
// would misread, the program GLib starts is the runtime, and it gets the
// arguments the wizard was given, byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "administrator/core/launcher_check.h"
#include "administrator/core/launcher_files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace halvora::admin {
namespace {

namespace ht = halvora::test;

constexpr const char* kPython = "/usr/bin/python3";

// A runtime that writes each argument it gets on a line of its own.
void WriteRecordingRuntime(const std::string& path, const std::string& record) {
    ht::WriteFile(
        path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n");
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

TEST(DesktopEntryUnderGLib, HostileNamesReachTheRuntimeWhole) {
    ht::ProcessResult probe = ht::RunProcess({kPython, "-c", "import gi"});
    ASSERT_EQ(probe.exitCode, 0) << "python3-gi is needed (scripts/setup.sh installs it)";
    const std::string folders[] = {
        "plain",
        "with blank",
        "it's \"quoted\"",
        "$HOME and `cmd`",
        "back\\slash",
        "semi;colon & amp",
        "B\xC3\xBCro T\xC3\xA4glich",
        "-dash",
        "tab\there",
        "a=b",
        " leading blank",
        "equals %% and %U",
    };
    int index = 0;
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        ht::TempDir dir;
        const std::string record = dir / "arguments";
        // The runtime's own folder may hold these too, except "%" (refused).
        const std::string runtimeFolder =
            folder.find('%') == std::string::npos ? dir / folder : dir / "bin";
        const std::string runtime = runtimeFolder + "/halvora";
        ::mkdir(runtimeFolder.c_str(), 0755);
        WriteRecordingRuntime(runtime, record);
        LauncherChoices choices;
        choices.RuntimePath = runtime;
        choices.ScriptPath = dir / folder + "/daily 100% job.script";
        choices.Cycle = true;
        ASSERT_FALSE(CheckLauncherPaths(LauncherKind::Autostart, choices, "1252"));
        const std::string entry = dir / ("entry" + std::to_string(index++) + ".desktop");
        ASSERT_TRUE(WriteLauncherFile(LauncherKind::Autostart, choices, entry, "Halvora backup"));

        ht::ProcessResult read = ht::RunProcess(
            {kPython, ht::SourceDir() + "/tests/administrator/readers/glib_launch_entry.py",
             entry});
        ASSERT_EQ(read.standardOutput, "launched\n") << read.standardError;
        ASSERT_TRUE(ht::WaitUntil([&] { return ht::Exists(record); }, std::chrono::seconds(20)));
        EXPECT_TRUE(ht::WaitUntil(
            [&] {
                return ht::ReadFile(record) ==
                       "/BACKUP\n" + choices.ScriptPath + "\n/DAY:ALL\n/CYCLE\n";
            },
            std::chrono::seconds(5)))
            << ht::ReadFile(record);
    }
}

TEST(DesktopEntryUnderGLib, APercentInTheProgramsFolderIsRefusedBeforeWriting) {
    // GLib looks the program up before it turns "%%" into "%": an entry whose
    // program path holds one is refused, so the wizard never writes it.
    ht::TempDir dir;
    const std::string runtime = dir / "50% off/halvora";
    ::mkdir((dir / "50% off").c_str(), 0755);
    WriteRecordingRuntime(runtime, dir / "arguments");
    LauncherChoices choices;
    choices.RuntimePath = runtime;
    choices.ScriptPath = dir / "a.script";
    EXPECT_FALSE(WriteLauncherFile(LauncherKind::Autostart, choices, dir / "e.desktop", "n"));
    EXPECT_FALSE(ht::Exists(dir / "e.desktop"));

    // What GLib does with the entry as the wizard wrote it before.
    ht::WriteFile(dir / "old.desktop", "[Desktop Entry]\nType=Application\nName=n\nExec=\"" +
                                           dir.path() + "/50%% off/halvora\" \"/a.script\"\n");
    ht::ProcessResult read = ht::RunProcess(
        {kPython, ht::SourceDir() + "/tests/administrator/readers/glib_launch_entry.py",
         dir / "old.desktop"});
    EXPECT_EQ(read.standardOutput, "refused\n") << read.standardError;
}

}  // namespace
}  // namespace halvora::admin
