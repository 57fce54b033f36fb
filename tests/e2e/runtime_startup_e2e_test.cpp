// The real halvora binary, from start-up to its refusal or hand-over.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using test::ProcessResult;

class RuntimeStartup : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = test::MakeProgramFolder(dir_.path(), test::DeliveredLanguageIni());
    }

    ProcessResult Run(std::vector<std::string> args, std::vector<std::string> prefix = {}) {
        std::vector<std::string> argv = prefix;
        argv.push_back(program_ + "/halvora");
        argv.insert(argv.end(), args.begin(), args.end());
        test::ProcessOptions options;
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"HALVORA_NONINTERACTIVE", "1"},
                               {"HALVORA_FAKE_EFFECTS", effects()}};
        options.workingFolder = dir_.path();
        return test::RunProcess(argv, options);
    }
    std::string effects() const { return dir_ / "effects.log"; }
    std::string Effects() const { return test::Exists(effects()) ? test::ReadFile(effects()) : ""; }

    test::TempDir dir_;
    std::string program_;
};

TEST_F(RuntimeStartup, MissingLanguageFileEndsWithoutAnyEffect) {
    std::filesystem::remove(program_ + "/Language.ini");
    test::WriteFile(dir_ / "x.script", "/S:/a /D:/b\r\n");
    ProcessResult r = Run({"/BACKUP_SHUTDOWN", dir_ / "x.script"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.standardError.find("Language error!"), std::string::npos) << r.standardError;
    EXPECT_EQ(Effects(), "");
}

TEST_F(RuntimeStartup, NoArgumentsOpensTheHelpPage) {
    // An empty first argument ends the arguments before the first one.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {""}, {"", "/BACKUP"}}) {
        std::filesystem::remove(effects());
        ProcessResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.standardError;
        EXPECT_EQ(Effects(), "open " + program_ + "/HELP/Help.htm\r\n") << args.size();
    }
}

TEST_F(RuntimeStartup, MissingScriptIsRefusedWithWarning4) {
    ProcessResult r = Run({"/BACKUP_SHUTDOWN", dir_ / "missing.script", "/DAY:ALL"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.standardError.find("The backup script cannot be found or opened"),
              std::string::npos)
        << r.standardError;
    EXPECT_EQ(Effects(), "");
}

TEST_F(RuntimeStartup, DayNotInTheListEndsSilently) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string days;
    for (int d = 1; d <= 7; ++d) {
        if (d != local.tm_wday + 1) days += static_cast<char>('0' + d);
    }
    test::WriteFile(dir_ / "x.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
    ProcessResult r = Run({"/BACKUP_SHUTDOWN", dir_ / "x.script", "/DAY:" + days});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.standardError.find("Halvora.lite:"), std::string::npos) << r.standardError;
    EXPECT_EQ(Effects(), "");
    EXPECT_FALSE(test::Exists(dir_ / "dst"));
}

TEST_F(RuntimeStartup, InvalidMemValueRefusesTheStart) {
    test::WriteFile(dir_ / "x.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
    for (const char* mem : {"/MEM:lots", "/MEM:0", "/MEM:-8"}) {
        ProcessResult r = Run({"/BACKUP", dir_ / "x.script", mem});
        EXPECT_EQ(r.exitCode, 3) << mem;
        EXPECT_NE(r.standardError.find("/MEM:"), std::string::npos) << r.standardError;
    }
    EXPECT_FALSE(test::Exists(dir_ / "dst"));
}

TEST_F(RuntimeStartup, WithoutAScreenARefusedStartSaysSoOnStderrAndEnds) {
    // Started where no desktop exists and without the unattended switch: the
    // window would be drawn offscreen, where nobody can answer a box.
    test::WriteFile(dir_ / "x.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
    test::ProcessOptions options;
    options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                "HALVORA_NONINTERACTIVE"};
    options.environment = {{"HALVORA_FAKE_EFFECTS", effects()}};
    options.workingFolder = dir_.path();
    options.timeout = std::chrono::seconds(30);
    ProcessResult r = test::RunProcess(
        {program_ + "/halvora", "/BACKUP", dir_ / "x.script", "/MEM:lots"}, options);
    EXPECT_FALSE(r.timedOut) << "waited for a box nobody can see";
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.standardError.find("/MEM:"), std::string::npos) << r.standardError;
    EXPECT_FALSE(test::Exists(dir_ / "dst"));
}

TEST_F(RuntimeStartup, WithoutAScreenARunWithErrorsListsThemOnStderrAndEnds) {
    // A run from cron: no desktop and no unattended switch. Its error list
    // would be drawn offscreen, where nobody can close it.
    test::WriteFile(dir_ / "src/a.txt", "a");
    test::WriteFile(dir_ / "src/b.txt", "b");
    test::WriteFile(dir_ / "x.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
    // A destination file in the way of a folder the copy must make.
    test::WriteFile(dir_ / "dst", "not a folder");
    test::ProcessOptions options;
    options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                "HALVORA_NONINTERACTIVE"};
    options.environment = {{"HALVORA_FAKE_EFFECTS", effects()}, {"LC_ALL", "C"}};
    options.workingFolder = dir_.path();
    options.timeout = std::chrono::seconds(60);
    ProcessResult r = test::RunProcess(
        {program_ + "/halvora", "/BACKUP", dir_ / "x.script", "/DAY:ALL"}, options);
    EXPECT_FALSE(r.timedOut) << "waited for an error list nobody can see";
    EXPECT_EQ(r.exitCode, 1) << r.standardError;
    EXPECT_NE(r.standardError.find(dir_ / "src/a.txt"), std::string::npos) << r.standardError;
    EXPECT_NE(r.standardError.find("error list not shown: no screen"), std::string::npos)
        << r.standardError;
}

TEST_F(RuntimeStartup, ComputerNameInTheScriptPath) {
    // Loading PC07.script (and not the literal name) shows in its refusal:
    // the script holds no usable job.
    test::WriteFile(dir_ / "PC07.script", "no job here\r\n");
    std::string sh = "hostname pc07 && exec \"$0\" \"$@\"";
    ProcessResult probe = test::RunProcess({"unshare", "--uts", "sh", "-c", "hostname pc07"});
    if (probe.exitCode != 0) GTEST_SKIP() << "unshare --uts is not permitted here";
    ProcessResult r =
        Run({"/BACKUP", dir_ / "$COMPUTERNAME$.script"}, {"unshare", "--uts", "sh", "-c", sh});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.standardError.find("holds no usable job"), std::string::npos) << r.standardError;
}

// ---- The window library ------------------------------------------------

TEST_F(RuntimeStartup, TheProgramItselfNeedsNoQtOnlyItsWindowLibraryDoes) {
    // The copy starts before Qt is loaded only while the program does not
    // pull Qt in with itself.
    ProcessResult program = test::RunProcess({"readelf", "-d", program_ + "/halvora"});
    ASSERT_EQ(program.exitCode, 0) << program.standardError;
    EXPECT_NE(program.standardOutput.find("(NEEDED)"), std::string::npos);
    EXPECT_EQ(program.standardOutput.find("Qt"), std::string::npos) << program.standardOutput;
    ProcessResult window = test::RunProcess({"readelf", "-d", program_ + "/halvora-window.so"});
    ASSERT_EQ(window.exitCode, 0) << window.standardError;
    EXPECT_NE(window.standardOutput.find("libQt6Widgets"), std::string::npos)
        << window.standardOutput;
}

TEST_F(RuntimeStartup, WithoutItsWindowLibraryNoBackupIsStarted) {
    std::filesystem::remove(program_ + "/halvora-window.so");
    test::WriteFile(dir_ / "src/a.txt", "a");
    test::WriteFile(dir_ / "x.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
    ProcessResult r = Run({"/BACKUP_SHUTDOWN", dir_ / "x.script", "/DAY:ALL"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.standardError.find("halvora-window.so is missing; no backup was run"),
              std::string::npos)
        << r.standardError;
    EXPECT_FALSE(test::Exists(dir_ / "dst"));
    EXPECT_EQ(Effects(), "");
}

// A window library that must not be loaded or called: the run started
// before the library was looked at goes on to its end unwatched, with the
// reason on stderr, never a signal death or a hang.
TEST_F(RuntimeStartup, AWindowLibraryThatCannotBeUsedLetsTheStartedBackupEndUnwatched) {
    const std::string window = program_ + "/halvora-window.so";
    const std::string real = test::ReadFile(test::BinDir() + "/halvora-window.so");
    ASSERT_GT(real.size(), 4096u);
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"not a library", [&] { test::WriteFile(window, std::string(100, 'x')); },
         "not an ELF file"},
        {"cut inside its ELF header", [&] { test::WriteFile(window, real.substr(0, 40)); },
         "too short"},
        {"cut inside its program headers", [&] { test::WriteFile(window, real.substr(0, 100)); },
         "cut short"},
        {"cut in its middle", [&] { test::WriteFile(window, real.substr(0, real.size() / 2)); },
         "cut short"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(window.c_str(), 0644), 0) << std::strerror(errno); },
         "not a regular file"},
        {"of another build",
         [&] { std::filesystem::copy_file(HALVORA_TEST_FOREIGN_WINDOW, window); },
         "is of another build (0.9-another-build"},
    };
    test::WriteFile(dir_ / "src/a.txt", "a");
    test::WriteFile(dir_ / "src/docs/b.txt", "bb");
    test::WriteFile(dir_ / "x.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") +
                                           " /L:" + (dir_ / "pc.log") + "\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(window);
        std::filesystem::remove_all(dir_ / "dst");
        std::filesystem::remove(dir_ / "pc.log");
        std::filesystem::remove(effects());
        c.make();
        ProcessResult r = Run({"/BACKUP_SHUTDOWN", dir_ / "x.script", "/DAY:ALL"});
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 0) << r.standardError;
        EXPECT_NE(r.standardError.find("the window cannot be shown"), std::string::npos)
            << r.standardError;
        EXPECT_NE(r.standardError.find(c.reason), std::string::npos) << r.standardError;
        EXPECT_NE(r.standardError.find("the backup goes on without its window"), std::string::npos)
            << r.standardError;
        EXPECT_EQ(test::ReadFile(dir_ / "dst/docs/b.txt"), "bb");
        EXPECT_NE(test::ReadFile(dir_ / "pc.log").find("Backup finished without errors. Errors: 0"),
                  std::string::npos);
        // A run that ended by itself powers off, window or not.
        EXPECT_EQ(Effects(), "poweroff\r\n");
    }
}

// ---- What the program and its two libraries hold -----------------------

// The names a file defines, as nm lists them: type letter and name.
std::vector<std::pair<char, std::string>> DefinedSymbols(const std::vector<std::string>& nmArgs) {
    std::vector<std::string> argv = {"nm", "--defined-only", "--format=posix"};
    argv.insert(argv.end(), nmArgs.begin(), nmArgs.end());
    ProcessResult r = test::RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.standardError;
    std::vector<std::pair<char, std::string>> symbols;
    std::istringstream lines(r.standardOutput);
    std::string line;
    while (std::getline(lines, line)) {
        // "name type value size"; archive member headers end in ":".
        std::istringstream fields(line);
        std::string name, type;
        if (!(fields >> name >> type) || type.size() != 1) continue;
        symbols.emplace_back(type[0], name);
    }
    return symbols;
}

// Functions and data that the core's own sources define (not inline or
// template copies, which every user of a header has).
std::set<std::string> CoreDefinitions() {
    std::set<std::string> names;
    for (const auto& [type, name] :
         DefinedSymbols({HALVORA_TEST_CORE_ARCHIVE, HALVORA_TEST_COMMON_ARCHIVE})) {
        if (std::string("TDBR").find(type) != std::string::npos) names.insert(name);
    }
    return names;
}

TEST_F(RuntimeStartup, TheCoreLivesOnlyInTheCoreLibrary) {
    std::set<std::string> core = CoreDefinitions();
    ASSERT_GT(core.size(), 100u);
    // A second copy in the window or the program would be a second language
    // table, a second run state, a second set of signal handlers.
    for (const char* file : {"halvora-window.so", "halvora"}) {
        std::vector<std::string> copies;
        for (const auto& [type, name] : DefinedSymbols({program_ + "/" + file})) {
            if (core.count(name) != 0) copies.push_back(name);
        }
        EXPECT_TRUE(copies.empty()) << file << " defines core names, the first: " << copies.front();
    }
    std::size_t inLibrary = 0;
    for (const auto& [type, name] : DefinedSymbols({program_ + "/libhalvora-runtime-core.so"})) {
        inLibrary += core.count(name);
    }
    EXPECT_GT(inLibrary, core.size() / 2);
}

TEST_F(RuntimeStartup, TheProgramAndItsWindowShowOnlyTheSeam) {
    // The program shows no name of its own. What it shows is a library's
    // name it carries a copy of (data the linker copied in, template copies
    // of the standard library) or what the linker puts in every program.
    std::set<std::string> library;
    for (const auto& [type, name] :
         DefinedSymbols({"-D", program_ + "/libhalvora-runtime-core.so"})) {
        library.insert(name);
    }
    const std::set<std::string> toolchain = {"_IO_stdin_used", "__bss_start", "_edata",
                                             "_end",           "_init",       "_fini",
                                             "__data_start",   "data_start",  "__dso_handle"};
    auto standardLibrary = [](const std::string& name) {
        return name.find('@') != std::string::npos || name.rfind("_ZNSt", 0) == 0 ||
               name.rfind("_ZNKSt", 0) == 0 || name.rfind("_ZSt", 0) == 0;
    };
    for (const auto& [type, name] : DefinedSymbols({"-D", program_ + "/halvora"})) {
        EXPECT_TRUE(library.count(name) != 0 || toolchain.count(name) != 0 || standardLibrary(name))
            << "the program shows " << name;
    }
    // The window library shows exactly its entry and its stamp.
    std::set<std::string> window;
    for (const auto& [type, name] : DefinedSymbols({"-D", program_ + "/halvora-window.so"})) {
        window.insert(name);
    }
    EXPECT_EQ(window, (std::set<std::string>{"HalvoraShowRun", "HalvoraWindowBuildStamp"}));
}

}  // namespace
}  // namespace halvora
