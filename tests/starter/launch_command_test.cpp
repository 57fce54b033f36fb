/*
 * Builds launch commands and checks paths on real temporary folders, which fixes what the Starter
 * hands to the runtime down to the argument order. ScriptPathFor joins folder and file name, and
 * BuildLaunchCommand turns runtime and script into program, arguments and working folder, or into
 * nothing when a path cannot be resolved. IsRunnableProgram and ScriptFileExists look at the disk
 * on their own. The two tests that change the process's working folder put it back before they
 * check anything.
 */
#include "starter/core/launch_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "starter/core/script_list.h"
#include "tests/starter/starter_block.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;

// The mode is set outright with chmod, so the umask has no say in it. A failed ASSERT here leaves
// only this helper; the calling test goes on.
void MakeExecutable(const std::string& path, bool executable = true) {
    test::WriteFile(path, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::chmod(path.c_str(), executable ? 0755 : 0644), 0);
}

TEST(LaunchCommand, DailyWithShutdownAndCycle) {
    // value() throws when no command was built, which fails the test without a separate check.
    LaunchCommand command =
        BuildLaunchCommand("/opt/halvora/halvora", ScriptPathFor("/srv/Scripts/", "Daily.SCRIPT"),
                           true, true)
            .value();
    EXPECT_EQ(command.Program, "/opt/halvora/halvora");
    EXPECT_EQ(command.Arguments,
              (std::vector<std::string>{"/BACKUP_SHUTDOWN", "/srv/Scripts/Daily.SCRIPT", "/DAY:ALL",
                                        "/CYCLE"}));
    EXPECT_EQ(command.WorkingFolder, "/opt/halvora");
}

// The blank in "a b.script" must stay inside one argument: the arguments travel as a vector, so
// nothing is quoted or split. The shutdown box changes the first argument, the cycle box appends
// one at the end.
TEST(LaunchCommand, SwitchesFollowTheBoxes) {
    struct Case {
        bool shutdown, cycle;
        std::vector<std::string> arguments;
    } cases[] = {
        {false, false, {"/BACKUP", "/s/a b.script", "/DAY:ALL"}},
        {false, true, {"/BACKUP", "/s/a b.script", "/DAY:ALL", "/CYCLE"}},
        {true, false, {"/BACKUP_SHUTDOWN", "/s/a b.script", "/DAY:ALL"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildLaunchCommand("/r/halvora", "/s/a b.script", c.shutdown, c.cycle)
                      .value()
                      .Arguments,
                  c.arguments);
    }
}

TEST(LaunchCommand, ScriptPathHasOneSlashBeforeTheFileName) {
    EXPECT_EQ(ScriptPathFor("/srv/scripts", "Daily.script"), "/srv/scripts/Daily.script");
    EXPECT_EQ(ScriptPathFor("/srv/scripts/", "Daily.script"), "/srv/scripts/Daily.script");
}

// The runtime runs in its own folder, so a relative path must reach it as the
// very file that the Starter checked in its working folder.
TEST(LaunchCommand, RelativePathsAreResolvedAgainstOurWorkingFolder) {
    test::TempDir dir;
    // The working folder belongs to the whole process. It is put back before the first ASSERT,
    // since a failing ASSERT returns at once and would leave later tests in a folder that is being
    // deleted.
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::optional<LaunchCommand> built =
        BuildLaunchCommand("bin/halvora", "scripts/Daily.script", false, false);
    fs::current_path(before);
    ASSERT_TRUE(built);
    const LaunchCommand& command = *built;
    EXPECT_EQ(command.Program, dir / "bin/halvora");
    EXPECT_EQ(command.Arguments[1], dir / "scripts/Daily.script");
    EXPECT_EQ(command.WorkingFolder, dir / "bin");
}

// Our working folder deleted under us: a relative path can no longer be made
// absolute, and passed on as it is the runtime would resolve it in its own
// folder, so there is no command at all.
TEST(LaunchCommand, NoCommandWhenARelativePathCannotBeMadeAbsolute) {
    struct Case {
        const char* runtime;
        const char* script;
        // When both paths are relative the runtime is the one reported, as the third row shows.
        const char* unresolved;  // nullptr: a command is built
    } cases[] = {
        {"bin/halvora", "/s/Daily.script", "bin/halvora"},
        {"/r/halvora", "scripts/Daily.script", "scripts/Daily.script"},
        {"bin/halvora", "scripts/Daily.script", "bin/halvora"},
        {"/r/halvora", "/s/Daily.script", nullptr},
    };
    test::TempDir dir;
    const fs::path before = fs::current_path();
    // Linux lets a process remove the folder it stands in. From then on the current folder has no
    // path, so asking for it fails, which is the state this test needs.
    fs::create_directories(dir / "gone");
    fs::current_path(dir / "gone");
    fs::remove(dir / "gone");
    // Results are only collected while the working folder is gone and are checked after it is
    // restored.
    std::vector<std::optional<LaunchCommand>> built;
    std::vector<std::string> unresolved;
    for (const Case& c : cases) {
        // A fresh empty string per row, so a path reported for one row cannot be taken for that of
        // the next.
        unresolved.emplace_back();
        built.push_back(BuildLaunchCommand(c.runtime, c.script, false, false, &unresolved.back()));
    }
    fs::current_path(before);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.runtime) + " " + c.script);
        // Two absolute paths need no working folder, so they must come through unchanged even
        // here.
        if (c.unresolved == nullptr) {
            ASSERT_TRUE(built[i]);
            EXPECT_EQ(built[i]->Program, c.runtime);
            EXPECT_EQ(built[i]->Arguments[1], c.script);
        } else {
            EXPECT_FALSE(built[i]);
            EXPECT_EQ(unresolved[i], c.unresolved);
        }
    }
}

TEST(LaunchChecks, RuntimeMustBeAnExecutableRegularFile) {
    test::TempDir dir;
    MakeExecutable(dir / "halvora");
    MakeExecutable(dir / "plain", false);
    fs::create_directories(dir / "folder");
    // The link is judged by its target: "link" passes because "halvora" is an executable regular
    // file.
    fs::create_symlink(dir / "halvora", dir / "link");
    EXPECT_TRUE(IsRunnableProgram(dir / "halvora"));
    EXPECT_TRUE(IsRunnableProgram(dir / "link"));
    EXPECT_FALSE(IsRunnableProgram(dir / "plain"));
    EXPECT_FALSE(IsRunnableProgram(dir / "folder"));
    EXPECT_FALSE(IsRunnableProgram(dir / "missing"));
}

TEST(LaunchChecks, ScriptMustBeAFile) {
    test::TempDir dir;
    test::WriteFile(dir / "Daily.script", "x\r\n");
    // A folder with the right extension must not pass for a script.
    fs::create_directories(dir / "Folder.script");
    EXPECT_TRUE(ScriptFileExists(dir / "Daily.script"));
    EXPECT_FALSE(ScriptFileExists(dir / "Folder.script"));
    EXPECT_FALSE(ScriptFileExists(dir / "Weekly.script"));
}

// Folders far beyond 500 characters: listed, checked and passed on whole.
TEST(LaunchChecks, LongPathsAreKeptWhole) {
    test::StarterBlock block;
    // The loop adds 91 characters a turn until the path is longer than 600: from 20 characters,
    // seven turns give 657. Each folder name has 90 characters, well below the 255 that Linux file
    // systems commonly allow for one name.
    std::string deep = block.dir.path();
    while (deep.size() <= 600) deep += "/" + std::string(90, 'd');
    const std::string scripts = deep + "/scripts/";
    const std::string runtime = deep + "/runtime/halvora";
    test::WriteFile(scripts + "Daily.script", "x\r\n");
    MakeExecutable(runtime);

    StarterSettings settings = block.Load(
        "NOT_SECURE=ALLOW\r\nSCRIPTS_EXTENSIONS=script\r\n"
        "SCRIPTS_PATH=" +
        scripts + "\r\nRUNTIME_PATH=" + runtime + "\r\n");
    EXPECT_EQ(settings.ScriptsFolder, scripts);
    EXPECT_EQ(settings.RuntimePath, runtime);
    // From here the values are chained as in a real start: the folder from the settings, the file
    // name from the list, and both joined for the check and the command. A cut at one stage would
    // show in the comparisons below.
    std::vector<ScriptEntry> listed = ListScripts(settings.ScriptsFolder, settings, "PC07").Scripts;
    ASSERT_EQ(listed.size(), 1u);
    std::string scriptPath = ScriptPathFor(settings.ScriptsFolder, listed[0].FileName);
    EXPECT_TRUE(ScriptFileExists(scriptPath));
    EXPECT_TRUE(IsRunnableProgram(settings.RuntimePath));
    LaunchCommand command =
        BuildLaunchCommand(settings.RuntimePath, scriptPath, false, false).value();
    EXPECT_EQ(command.Program, runtime);
    EXPECT_EQ(command.Arguments[1], scripts + "Daily.script");
    EXPECT_EQ(command.WorkingFolder, deep + "/runtime");
}

}  // namespace
}  // namespace halvora
