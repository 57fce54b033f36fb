// Builds the Debian package of this build folder, unpacks it into a fresh
// root in a temp folder and checks what a system with the package installed
// sees: the program folder, the site settings, the commands in /usr/bin, the
// menu entries and their icons, the AppStream metadata, the manual pages and
// the hardening of the programs. The programs are run through the package's
// own command links, with the package's program folder and settings mounted
// at their real places in a private mount namespace. A second packing of the
// same build must give the same bytes. Asked for, system_test.sh installs,
// uses, upgrades and purges the package on a throwaway copy of this system.
//
// The package is built once for all tests of this file (CTest runs the file
// as one test).

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::ProcessOptions;
using test::ProcessResult;
using test::RunProcess;

const std::string kProgramFolder = "/opt/halvora";
const std::string kSiteSettings = "/etc/halvora/settings.ini";
const int kIconSizes[] = {48, 64, 128, 256};

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string Describe(const ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\nstdout:\n" + r.standardOutput + "\nstderr:\n" +
           r.standardError;
}

// The value of a key of a desktop entry's main group.
std::string DesktopValue(const std::string& entry, const std::string& key) {
    std::stringstream in(entry);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

class InstalledPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work_ = std::make_unique<test::TempDir>();
        const std::string out = *work_ / "out";
        ProcessOptions options;
        options.timeout = std::chrono::minutes(10);
        buildResult_ = Pack(out, package_);
        root_ = *work_ / "root";
        fs::create_directories(root_);
        if (!package_.empty()) unpackResult_ = RunProcess({"dpkg-deb", "-x", package_, root_});
    }

    static void TearDownTestSuite() { work_.reset(); }

    // Packs this build folder into the folder out; package is the .deb made.
    static ProcessResult Pack(const std::string& out, std::string& package) {
        ProcessOptions options;
        options.timeout = std::chrono::minutes(10);
        ProcessResult r =
            RunProcess({HALVORA_TEST_CPACK, "-G", "DEB", "--config",
                        std::string(HALVORA_TEST_BUILD_DIR) + "/CPackConfig.cmake", "-B", out},
                       options);
        if (r.exitCode != 0) return r;
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().extension() == ".deb") package = entry.path().string();
        }
        return r;
    }

    void SetUp() override {
        ASSERT_EQ(buildResult_.exitCode, 0) << Describe(buildResult_);
        ASSERT_FALSE(package_.empty()) << "cpack made no .deb file";
        ASSERT_EQ(unpackResult_.exitCode, 0) << Describe(unpackResult_);
    }

    static std::string InRoot(const std::string& absolute) { return root_ + absolute; }

    // Runs a command of the unpacked root (for example "/usr/bin/halvora")
    // in a mount namespace where /opt is the root's /opt and /etc shows the
    // root's /etc over this system's: the command's link then leads to the
    // package's program folder, and its settings.ini link to the package's
    // site settings, as on an installed system.
    ProcessResult RunInstalled(const std::vector<std::string>& command, ProcessOptions options) {
        std::vector<std::string> argv = {"unshare", "--mount", "--propagation", "private"};
        if (::geteuid() != 0) argv.insert(argv.begin() + 1, "--map-root-user");
        const std::string mounts =
            "mount --bind \"$0\"/opt /opt && "
            "mount -t overlay halvora-etc -o lowerdir=\"$0\"/etc:/etc /etc";
        std::vector<std::string> probe = argv;
        probe.insert(probe.end(), {"sh", "-c", mounts, root_});
        if (RunProcess(probe).exitCode != 0) {
            skipped_ = true;
            return {};
        }
        argv.insert(argv.end(), {"sh", "-c", mounts + " && exec \"$@\"", root_});
        argv.push_back(InRoot(command[0]));
        argv.insert(argv.end(), command.begin() + 1, command.end());
        options.environment["QT_QPA_PLATFORM"] = "offscreen";
        options.environment["HALVORA_NONINTERACTIVE"] = "1";
        return RunProcess(argv, options);
    }

    static inline std::unique_ptr<test::TempDir> work_;
    static inline ProcessResult buildResult_;
    static inline ProcessResult unpackResult_;
    static inline std::string package_;
    static inline std::string root_;
    bool skipped_ = false;
};

TEST_F(InstalledPackage, NameAndControlFields) {
    ProcessResult arch = RunProcess({"dpkg", "--print-architecture"});
    ASSERT_EQ(arch.exitCode, 0);
    EXPECT_EQ(fs::path(package_).filename().string(),
              "halvora_" HALVORA_TEST_VERSION "_" + Trimmed(arch.standardOutput) + ".deb");

    ProcessResult depends = RunProcess({"dpkg-deb", "-f", package_, "Depends"});
    ASSERT_EQ(depends.exitCode, 0);
    // Both the library dependencies found in the binaries and the programs
    // the runtime starts must be there.
    for (const char* needed : {"xdg-utils", "libqt6widgets6", "libc6"}) {
        EXPECT_NE(depends.standardOutput.find(needed), std::string::npos)
            << needed << " missing in: " << depends.standardOutput;
    }

    // Only the site's settings are configuration: the texts are replaced by
    // every upgrade without a question.
    ProcessResult conffiles = RunProcess({"dpkg-deb", "-I", package_, "conffiles"});
    ASSERT_EQ(conffiles.exitCode, 0) << Describe(conffiles);
    EXPECT_EQ(Trimmed(conffiles.standardOutput), kSiteSettings);
}

TEST_F(InstalledPackage, SiteSettingsTurnCountingOffAndAreWhereTheProgramsLook) {
    EXPECT_EQ(fs::read_symlink(InRoot(kProgramFolder + "/settings.ini")).string(), kSiteSettings);
    const std::string settings = test::ReadFile(InRoot(kSiteSettings));
    EXPECT_EQ(settings, test::ReadFile(test::SourceDir() + "/packaging/settings.ini"));
    for (const char* line :
         {"\r\n[STARTER]\r\n; -- SECURITY INFORMATION --\r\n", "\r\nBACKUP_COUNTER=NONE\r\n",
          "\r\nBACKUP_FLAG_FILE=\r\n", "\r\nSCRIPTS_EXTENSIONS=script\r\n"}) {
        EXPECT_NE(settings.find(line), std::string::npos) << line;
    }
    // A comment line holding "=" would be read as a key.
    std::stringstream in(settings);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(";")) {
            EXPECT_EQ(line.find('='), std::string::npos) << line;
        }
    }
}

TEST_F(InstalledPackage, HardeningCheckPassesOnEveryProgramAndTheWindowLibrary) {
    std::vector<std::string> files;
    for (const std::string& program : Split(HALVORA_TEST_PROGRAMS)) {
        files.push_back(InRoot(kProgramFolder + "/" + program));
    }
    files.push_back(InRoot(kProgramFolder + "/halvora-window.so"));
    files.push_back(InRoot(kProgramFolder + "/libhalvora-runtime-core.so"));
    // The backup program itself is a small launcher over the core library:
    // its few libc calls that have checked forms (a read into a buffer it is
    // handed, a copy of a known size) are ones the compiler cannot or need
    // not check, so the tool finds only unchecked ones there. The same flags
    // build the core library, where the checks are found.
    const std::string launcher = InRoot(kProgramFolder + "/halvora");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::is_regular_file(file));
        // Debian 12's C start files carry no CET note, so no program linked
        // there gets one (not even /usr/bin/ls); the branch targets are in
        // our code all the same. Every other check must pass.
        std::vector<std::string> command = {"hardening-check", "--nocfprotection", file};
        if (file == launcher) command.insert(command.begin() + 1, "--nofortify");
        ProcessResult r = RunProcess(command);
        EXPECT_EQ(r.exitCode, 0) << Describe(r);
        for (const char* item : {"Position Independent Executable: yes", "Stack protected: yes",
                                 "Fortify Source functions: yes", "Read-only relocations: yes",
                                 "Immediate binding: yes"}) {
            if (file.ends_with(".so") && std::string(item).starts_with("Position")) continue;
            if (file == launcher && std::string(item).starts_with("Fortify")) continue;
            EXPECT_NE(r.standardOutput.find(item), std::string::npos) << item << "\n"
                                                                      << Describe(r);
        }
    }
}

TEST_F(InstalledPackage, TwoPackingsOfOneBuildAreTheSameBytes) {
    // A second later, every time the packer took from the clock would differ.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::string again;
    ProcessResult r = Pack(*work_ / "out-again", again);
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(fs::path(again).filename(), fs::path(package_).filename());
    EXPECT_TRUE(test::ReadFile(again) == test::ReadFile(package_))
        << "the two packings differ: diffoscope " << package_ << " " << again;
}

TEST_F(InstalledPackage, LivesOnASystemFromInstallThroughUpgradeToPurge) {
    // Minutes of apt and dpkg: by hand (scripts/package-system-test.sh), or
    // here when asked for.
    const char* wanted = std::getenv("HALVORA_PACKAGE_SYSTEM_TEST");
    if (wanted == nullptr || std::string(wanted) != "1") {
        GTEST_SKIP() << "HALVORA_PACKAGE_SYSTEM_TEST=1 runs it (scripts/package-system-test.sh)";
    }
    if (::geteuid() != 0) GTEST_SKIP() << "installing into a system needs root";
    fs::create_directories(*work_ / "probe");
    ProcessResult probe = RunProcess(
        {"unshare", "--mount", "--propagation", "private", "sh", "-c",
         "mount -t tmpfs halvora-probe \"$0\" && mkdir \"$0/u\" \"$0/w\" \"$0/m\" && "
         "mount -t overlay halvora-probe -o lowerdir=/,upperdir=\"$0/u\",workdir=\"$0/w\" \"$0/m\"",
         *work_ / "probe"});
    if (probe.exitCode != 0) GTEST_SKIP() << "no overlay of this system here: " << Describe(probe);
    ProcessOptions options;
    options.timeout = std::chrono::minutes(10);
    options.environment["TMPDIR"] = work_->path();
    ProcessResult r = RunProcess(
        {"bash", test::SourceDir() + "/tests/package/system_test.sh", package_}, options);
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.standardOutput.find(" passed, 0 failed"), std::string::npos) << Describe(r);
}

TEST_F(InstalledPackage, ProgramFolderAndCommandLinks) {
    for (const std::string& program : Split(HALVORA_TEST_PROGRAMS)) {
        SCOPED_TRACE(program);
        const std::string file = InRoot(kProgramFolder + "/" + program);
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(::access(file.c_str(), X_OK), 0);
        const std::string link = InRoot("/usr/bin/" + program);
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), kProgramFolder + "/" + program);
    }
    EXPECT_EQ(test::ReadFile(InRoot(kProgramFolder + "/Language.ini")),
              test::ReadFile(test::SourceDir() + "/data/Language.ini"));
    EXPECT_EQ(test::ReadFile(InRoot(kProgramFolder + "/HELP/Help.htm")),
              test::ReadFile(test::SourceDir() + "/data/HELP/Help.htm"));
    // The About page is made at configure time: its contact lines are the
    // addresses the build was configured with.
    const std::string about = test::ReadFile(InRoot(kProgramFolder + "/HELP/About.htm"));
    EXPECT_EQ(about, test::ReadFile(test::BinDir() + "/HELP/About.htm"));
    EXPECT_NE(about.find(std::string("href=\"") + HALVORA_WEB_ADDRESS + "\""), std::string::npos);
    EXPECT_NE(about.find(std::string("mailto:") + HALVORA_CONTACT_ADDRESS), std::string::npos);
    EXPECT_EQ(about.find("@HALVORA_"), std::string::npos) << "a placeholder was left";
}

TEST_F(InstalledPackage, CommandWithoutArgumentsOpensTheInstalledHelpPage) {
    test::TempDir dir;
    ProcessOptions options;
    options.environment["HALVORA_FAKE_EFFECTS"] = dir / "effects.txt";
    ProcessResult r = RunInstalled({"/usr/bin/halvora"}, options);
    if (skipped_) GTEST_SKIP() << "no private mount namespace here (unshare --mount)";
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(test::ReadFile(dir / "effects.txt"), "open " + kProgramFolder + "/HELP/Help.htm\r\n");
}

TEST_F(InstalledPackage, CommandRunsARealBackup) {
    test::TempDir dir;
    test::WriteFile(dir / "source/letters/ann.txt", "Dear Ann,\r\n");
    test::WriteFile(dir / "source/report.csv", std::string(100000, 'x'));
    test::WriteFile(dir / "daily.script", "/S:" + dir / "source" + " /D:" + dir / "backup" +
                                              " /A:FALSE /L:" + dir / "logs/run.log" + " \r\n");

    ProcessResult r =
        RunInstalled({"/usr/bin/halvora", "/BACKUP", dir / "daily.script", "/DAY:ALL"}, {});
    if (skipped_) GTEST_SKIP() << "no private mount namespace here (unshare --mount)";
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(test::ReadFile(dir / "backup/letters/ann.txt"), "Dear Ann,\r\n");
    EXPECT_EQ(test::ReadFile(dir / "backup/report.csv"), std::string(100000, 'x'));
    EXPECT_TRUE(fs::is_regular_file(dir / "logs/run.log"));
    // The delivered site settings count nothing: no state in the program
    // folder, and the run says why the totals do not grow.
    EXPECT_FALSE(fs::exists(InRoot(kProgramFolder + "/total.txt")));
    EXPECT_NE(r.standardError.find("counting is off"), std::string::npos) << Describe(r);
}

TEST_F(InstalledPackage, StarterCommandStartsTheInstalledRuntime) {
    // With the delivered settings the Starter lists the scripts of its own
    // folder and starts the runtime that lies next to it: both are found in
    // the package's program folder through the Starter's link.
    test::TempDir dir;
    test::WriteFile(dir / "source/notes.txt", "minutes\r\n");
    const std::string script = InRoot(kProgramFolder + "/Daily.script");
    const std::string log = dir / "run.log";
    test::WriteFile(
        script, "/S:" + dir / "source" + " /D:" + dir / "backup" + " /A:FALSE /L:" + log + " \r\n");

    ProcessOptions options;
    options.environment["HALVORA_STARTER_AUTOSTART"] = "Daily";
    options.environment["HALVORA_FAKE_EFFECTS"] = dir / "effects.txt";
    ProcessResult r = RunInstalled({"/usr/bin/halvora-starter"}, options);
    if (skipped_) GTEST_SKIP() << "no private mount namespace here (unshare --mount)";
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    // The runtime runs on by itself; its log is written when the run closes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(fs::exists(log));
    EXPECT_EQ(test::ReadFile(dir / "backup/notes.txt"), "minutes\r\n");
    EXPECT_FALSE(fs::exists(dir / "effects.txt")) << "nothing to open, no power-off";
    fs::remove(script);
}

TEST_F(InstalledPackage, MenuEntriesAreValidAndUseTheInstalledCommandsAndIcons) {
    const std::vector<std::string> menu = Split(HALVORA_TEST_MENU_PROGRAMS);
    ASSERT_FALSE(menu.empty());
    std::set<std::string> entries;
    for (const auto& e : fs::directory_iterator(InRoot("/usr/share/applications"))) {
        entries.insert(e.path().filename().string());
    }
    std::set<std::string> expected;
    for (const std::string& program : menu) expected.insert(program + ".desktop");
    EXPECT_EQ(entries, expected);

    for (const std::string& program : menu) {
        SCOPED_TRACE(program);
        const std::string file = InRoot("/usr/share/applications/" + program + ".desktop");
        ProcessResult valid = RunProcess({"desktop-file-validate", file});
        EXPECT_EQ(valid.exitCode, 0) << Describe(valid);
        EXPECT_EQ(valid.standardOutput + valid.standardError, "");

        const std::string entry = test::ReadFile(file);
        const std::string exec = DesktopValue(entry, "Exec");
        EXPECT_TRUE(fs::is_symlink(InRoot("/usr/bin/" + exec.substr(0, exec.find(' ')))))
            << "Exec=" << exec;
        const std::string icon = DesktopValue(entry, "Icon");
        ASSERT_FALSE(icon.empty());
        for (int size : kIconSizes) {
            const std::string png = InRoot("/usr/share/icons/hicolor/" + std::to_string(size) +
                                           "x" + std::to_string(size) + "/apps/" + icon + ".png");
            QImageReader reader(QString::fromStdString(png));
            EXPECT_EQ(reader.format(), "png") << png;
            EXPECT_EQ(reader.size(), QSize(size, size)) << png;
        }
        if (HALVORA_TEST_SCALABLE_ICONS) {
            const std::string svg =
                test::ReadFile(InRoot("/usr/share/icons/hicolor/scalable/apps/" + icon + ".svg"));
            EXPECT_NE(svg.find("<svg"), std::string::npos) << icon << ".svg";
            EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos) << icon << ".svg";
        }
    }
}

TEST_F(InstalledPackage, AppStreamMetadataIsValidAndNamesTheMenuEntries) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(InRoot("/usr/share/metainfo"))) {
        files.push_back(e.path().string());
    }
    ASSERT_EQ(files.size(), 1u);
    ProcessResult valid = RunProcess({"appstreamcli", "validate", "--no-net", files[0]});
    EXPECT_EQ(valid.exitCode, 0) << Describe(valid);
    const std::string metainfo = test::ReadFile(files[0]);
    for (const std::string& program : Split(HALVORA_TEST_MENU_PROGRAMS)) {
        EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + program + ".desktop<"),
                  std::string::npos)
            << program;
    }
}

TEST_F(InstalledPackage, ManualPagesRenderWithoutWarnings) {
    for (const std::string& program : Split(HALVORA_TEST_PROGRAMS)) {
        SCOPED_TRACE(program);
        const std::string page = InRoot("/usr/share/man/man1/" + program + ".1.gz");
        ASSERT_TRUE(fs::is_regular_file(page));
        ProcessOptions options;
        options.environment["MANWIDTH"] = "80";
        options.environment["LC_ALL"] = "C.UTF-8";
        ProcessResult r = RunProcess({"man", "--warnings", "-E", "UTF-8", "-l", page}, options);
        EXPECT_EQ(r.exitCode, 0) << Describe(r);
        EXPECT_EQ(r.standardError, "");
        EXPECT_NE(r.standardOutput.find("NAME"), std::string::npos);
        EXPECT_NE(r.standardOutput.find(program + " - "), std::string::npos) << r.standardOutput;
        EXPECT_NE(r.standardOutput.find("EXIT STATUS"), std::string::npos);
    }
}

TEST_F(InstalledPackage, LintianFindsNoError) {
    ProcessOptions options;
    options.timeout = std::chrono::minutes(5);
    ProcessResult r = RunProcess({"lintian", "--fail-on", "error,warning", package_}, options);
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
}

}  // namespace
}  // namespace halvora
