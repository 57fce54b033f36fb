// The real halvora binary running whole backups on real trees.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "common/core/platform.h"
#include "tests/e2e/x_server.h"
#include "tests/support/copy_in_progress.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProcessResult;

// Every entry of a tree by its relative path: "dir", or the file's content
// (its size for big files), so two trees compare with ==.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) return tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            tree[rel] = "dir";
        } else if (entry.file_size() > 65536) {
            tree[rel] = "size " + std::to_string(entry.file_size());
        } else {
            tree[rel] = test::ReadFile(entry.path().string());
        }
    }
    return tree;
}

// Folders that hold no file anywhere below them are left out: the backup
// creates a destination folder only to put a file into it.
std::map<std::string, std::string> WithoutEmptyFolders(std::map<std::string, std::string> tree) {
    std::set<std::string> needed;
    for (const auto& [path, what] : tree) {
        if (what == "dir") continue;
        for (fs::path p = fs::path(path).parent_path(); !p.empty(); p = p.parent_path()) {
            needed.insert(p.string());
        }
    }
    for (auto it = tree.begin(); it != tree.end();) {
        it = (it->second == "dir" && !needed.count(it->first)) ? tree.erase(it) : std::next(it);
    }
    return tree;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string(
        static_cast<std::uint64_t>(std::nearbyint(static_cast<double>(bytes) / 1e6)));
}

class RuntimeBackup : public ::testing::Test {
protected:
    void SetUp() override { Install(""); }

    void Install(const std::string& settings) {
        std::string ini = test::DeliveredLanguageIniWith(
            "BACKUP_COUNTER=" + (dir_ / "share/total.txt") +
            "\r\nBACKUP_FLAG_FILE=" + (dir_ / "share/flags") + "\r\n" + settings);
        if (program_.empty()) {
            program_ = test::MakeProgramFolder(dir_.path(), ini);
        } else {
            test::WriteFile(program_ + "/Language.ini", ini);
        }
    }
    test::ProcessOptions Options() const { return test::UnattendedRunOptions(dir_.path()); }
    // Every step of the kernel's copy waits `pauseMicroseconds` first, so a
    // test can act while a copy is under way.
    test::ProcessOptions SlowCopyOptions(int pauseMicroseconds) const {
        test::ProcessOptions options = Options();
        options.environment["LD_PRELOAD"] = HALVORA_TEST_SLOW_COPY;
        options.environment["HALVORA_TEST_COPY_STEP_PAUSE_US"] = std::to_string(pauseMicroseconds);
        return options;
    }
    std::vector<std::string> Argv(const std::string& shutdownSwitch,
                                  std::vector<std::string> more = {}) {
        std::vector<std::string> argv = {program_ + "/halvora", shutdownSwitch,
                                         dir_ / "daily.script", "/DAY:ALL"};
        argv.insert(argv.end(), more.begin(), more.end());
        return argv;
    }
    ProcessResult Run(const std::string& shutdownSwitch = "/BACKUP") {
        return test::RunProcess(Argv(shutdownSwitch), Options());
    }
    std::string Effects() const {
        return test::Exists(dir_ / "effects.log") ? test::ReadFile(dir_ / "effects.log") : "";
    }
    std::string Flag(const char* name) const { return dir_ / ("share/flags/" + std::string(name)); }
    std::vector<std::string> FlagsPresent() const {
        std::vector<std::string> present;
        for (const char* name : {"hv_ok.flag", "hv_error_user.flag", "hv_error_file.flag"}) {
            if (test::Exists(Flag(name))) present.push_back(name);
        }
        return present;
    }
    static std::string Text(const char* section, const char* key) {
        std::string ini = test::DeliveredLanguageIni();
        size_t s = ini.find("[" + std::string(section) + "]");
        size_t k = ini.find("\n" + std::string(key) + "=", s);
        size_t v = k + std::string(key).size() + 2;
        return ini.substr(v, ini.find_first_of("\r\n", v) - v);
    }

    test::TempDir dir_;
    std::string program_;
};

TEST_F(RuntimeBackup, CompleteRunMirrorsTheTreesLikeRsyncAndLogsEveryFile) {
    // Job 1: a plain backup that skips *.tmp; job 2: a synchronising one.
    // Both log to the same file, so it holds one header and one pair of end lines.
    std::string src1 = dir_ / "src1", src2 = dir_ / "src2";
    test::WriteFile(src1 + "/letter.txt", "Dear Ann,\n");
    test::WriteFile(src1 + "/scratch.tmp", "skip me");
    test::WriteFile(src1 + "/Projects/2024/plan.odt", std::string(70000, 'p'));
    test::WriteFile(src1 + "/Projects/2024/notes", "no extension");
    test::WriteFile(src1 + "/Projects/.hidden.cfg", "hidden");
    fs::create_directories(src1 + "/Empty/Deeper");
    test::WriteFile(src2 + "/keep.doc", "new content");
    test::WriteFile(src2 + "/sub/a.xls", "sheet");
    // The destination of job 2 already holds an older copy and orphans.
    test::WriteFile(dir_ / "dst2/keep.doc", "old");
    test::WriteFile(dir_ / "dst2/orphan.doc", "gone at the source");
    test::WriteFile(dir_ / "dst2/OldFolder/inside.txt", "gone too");
    test::WriteFile(dir_ / "dst2/sub/orphan2.txt", "gone as well");
    test::WriteFile(dir_ / "daily.script",
                    "/S:" + src1 + " /D:" + (dir_ / "dst1") + " /A:FALSE /L:" +
                        (dir_ / "logs/pc.log") + " /FILES_SKIP:tmp\r\n/S:" + src2 +
                        " /D:" + (dir_ / "dst2") + " /SYNC /L:" + (dir_ / "logs/pc.log") + "\r\n");

    // What rsync makes of the same trees with the same filter.
    fs::copy(dir_ / "dst2", dir_ / "ref2", fs::copy_options::recursive);
    ASSERT_EQ(
        test::RunProcess({"rsync", "-a", "--delete", "--exclude=*.tmp", src1 + "/", dir_ / "ref1/"})
            .exitCode,
        0);
    ASSERT_EQ(test::RunProcess({"rsync", "-a", "--delete", src2 + "/", dir_ / "ref2/"}).exitCode,
              0);

    ProcessResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.standardError;
    EXPECT_EQ(Tree(dir_ / "dst1"), WithoutEmptyFolders(Tree(dir_ / "ref1")));
    EXPECT_EQ(Tree(dir_ / "dst2"), WithoutEmptyFolders(Tree(dir_ / "ref2")));
    EXPECT_FALSE(test::Exists(dir_ / "dst1/Empty"));

    // The log, line by line.
    std::vector<std::string> log = Lines(test::ReadFile(dir_ / "logs/pc.log"));
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[0], " ");
    EXPECT_EQ(log[1],
              "Ostreva Halvora.lite 1.5; https://halvora.example.org; "
              "support@halvora.example.org");
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(log[2],
              " " + Text("LOGING", "LOG_MSG_1_A") + " " + ComputerNameFromHostName(host) + " ");
    std::regex header4(" " + Text("LOGING", "LOG_MSG_1_B") +
                       " [0-9]{2}/[0-9]{2}/[0-9]{2}, [0-9]{2}:[0-9]{2}:[0-9]{2}, " +
                       Text("LOGING", "LOG_MSG_1_C") + " " + (dir_ / "daily.script"));
    EXPECT_TRUE(std::regex_match(log[3], header4)) << log[3];
    EXPECT_EQ(log[4], " - " + Text("LOGING", "LOG_MSG_2") + " 1/2");

    auto entry = [&](const char* action, const std::string& path, const std::string& other,
                     const std::string& size) {
        return "  - " + Text("LOGING", action) + " " + path + " " + Text("LOGING", "LOG_VALUE_3") +
               " " + other + Text("LOGING", "LOG_VALUE_2") + " " + size;
    };
    std::set<std::string> job1Expected = {
        entry("LOG_VALUE_4_A", src1 + "/letter.txt", dir_ / "dst1/letter.txt", "10"),
        entry("LOG_VALUE_4_A", src1 + "/Projects/2024/plan.odt",
              dir_ / "dst1/Projects/2024/plan.odt", "70000"),
        entry("LOG_VALUE_4_A", src1 + "/Projects/2024/notes", dir_ / "dst1/Projects/2024/notes",
              "12"),
        entry("LOG_VALUE_4_A", src1 + "/Projects/.hidden.cfg", dir_ / "dst1/Projects/.hidden.cfg",
              "6"),
    };
    std::set<std::string> job2Expected = {
        entry("LOG_VALUE_4_A", src2 + "/keep.doc", dir_ / "dst2/keep.doc", "11"),
        entry("LOG_VALUE_4_A", src2 + "/sub/a.xls", dir_ / "dst2/sub/a.xls", "5"),
        entry("LOG_VALUE_5", dir_ / "dst2/orphan.doc", "", "0"),
        entry("LOG_VALUE_5", dir_ / "dst2/sub/orphan2.txt", "", "0"),
        // A deleted folder is logged by the folder that held it.
        entry("LOG_VALUE_5", dir_ / "dst2", "", "0"),
    };
    size_t job2Line = 5 + job1Expected.size();
    ASSERT_EQ(log.size(), job2Line + 1 + job2Expected.size() + 2)
        << test::ReadFile(dir_ / "logs/pc.log");
    EXPECT_EQ(std::set<std::string>(log.begin() + 5, log.begin() + job2Line), job1Expected);
    EXPECT_EQ(log[job2Line], " - " + Text("LOGING", "LOG_MSG_2") + " 2/2");
    EXPECT_EQ(std::set<std::string>(log.begin() + job2Line + 1, log.end() - 2), job2Expected);
    EXPECT_EQ(log[log.size() - 2], " ");
    EXPECT_EQ(log.back(), " " + Text("LOGING", "LOG_MSG_3_A") + " 0");

    // Six files and 70,044 bytes: no whole megabyte yet.
    EXPECT_EQ(test::ReadFile(dir_ / "share/total.txt"), "0\r\n6\r\n");
    EXPECT_EQ(FlagsPresent(), std::vector<std::string>{"hv_ok.flag"});
    EXPECT_EQ(test::ReadFile(Flag("hv_ok.flag")), "");
    EXPECT_EQ(Effects(), "") << "no power-off after /BACKUP";

    // A second run finds everything unchanged and adds nothing.
    ProcessResult again = Run();
    ASSERT_EQ(again.exitCode, 0) << again.standardError;
    EXPECT_EQ(test::ReadFile(dir_ / "share/total.txt"), "0\r\n6\r\n");
    EXPECT_NE(test::ReadFile(dir_ / "logs/pc.log").find(Text("LOGING", "LOG_VALUE_4_C")),
              std::string::npos);
}

TEST_F(RuntimeBackup, ShutdownFollowsACompletedRunOnly) {
    test::WriteFile(dir_ / "src/a.txt", "a");
    test::WriteFile(dir_ / "daily.script",
                    "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
    ProcessResult r = Run("/BACKUP_SHUTDOWN");
    EXPECT_EQ(r.exitCode, 0) << r.standardError;
    EXPECT_EQ(Effects(), "poweroff\r\n");
    EXPECT_EQ(test::ReadFile(dir_ / "dst/a.txt"), "a");
}

TEST_F(RuntimeBackup, ErrorsAreListedInADialogThatClosesItself) {
    Install("BACKUP_FLAG_CREATE_ALL=TRUE\r\nCLOSE_ERRORS_DIALOG=1\r\n");
    test::WriteFile(dir_ / "src/ok.txt", "fine");
    test::WriteFile(dir_ / "src/Reports/q1.txt", "q1");
    // A file where the copy needs a folder, which the job's filter does not
    // select and so never replaces: the folder cannot be created.
    test::WriteFile(dir_ / "dst/Reports", "in the way");
    test::WriteFile(dir_ / "daily.script",
                    "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + " /FILES_ONLY:txt\r\n");

    auto started = std::chrono::steady_clock::now();
    ProcessResult r = Run("/BACKUP_SHUTDOWN");
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(r.exitCode, 1) << r.standardError;
    EXPECT_NE(r.standardError.find("halvora: " + Text("LOGING", "ERROR_1") + " " +
                                   (dir_ / "src/Reports/q1.txt") + " -> " +
                                   (dir_ / "dst/Reports/q1.txt") + "\n"),
              std::string::npos)
        << r.standardError;
    EXPECT_NE(r.standardError.find("halvora: error list shown with 1 entries; it closes after 1 s"),
              std::string::npos)
        << r.standardError;
    EXPECT_GE(took, 900ms) << "the list waited for its countdown";
    EXPECT_EQ(test::ReadFile(dir_ / "dst/ok.txt"), "fine");
    EXPECT_EQ(FlagsPresent(), std::vector<std::string>{"hv_error_file.flag"});
    EXPECT_EQ(test::ReadFile(dir_ / "share/total.txt"), "0\r\n1\r\n");
    // A run with errors still ended by itself.
    EXPECT_EQ(Effects(), "poweroff\r\n");
}

TEST_F(RuntimeBackup, UnattendedErrorsWithoutCountdownGoToStandardErrorOnly) {
    test::WriteFile(dir_ / "src/Reports/q1.txt", "q1");
    // Not selected by the filter, so never replaced by the folder.
    test::WriteFile(dir_ / "dst/Reports", "in the way");
    test::WriteFile(dir_ / "daily.script",
                    "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + " /FILES_ONLY:txt\r\n");
    ProcessResult r = Run();
    ASSERT_EQ(r.exitCode, 1) << r.standardError;
    EXPECT_FALSE(r.timedOut);
    EXPECT_NE(r.standardError.find(Text("LOGING", "ERROR_1")), std::string::npos);
    EXPECT_EQ(r.standardError.find("error list shown"), std::string::npos) << r.standardError;
    EXPECT_EQ(FlagsPresent(), std::vector<std::string>{}) << "no ok flag after errors";
}

TEST_F(RuntimeBackup, SigtermWhileTheErrorListWaitsEndsTheProgram) {
    Install("CLOSE_ERRORS_DIALOG=600\r\n");
    test::WriteFile(dir_ / "src/Reports/q1.txt", "q1");
    // Not selected by the filter, so never replaced by the folder.
    test::WriteFile(dir_ / "dst/Reports", "in the way");
    test::WriteFile(dir_ / "daily.script",
                    "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + " /FILES_ONLY:txt\r\n");
    test::TempDir output;
    test::StartedProcess child =
        test::StartProcess(Argv("/BACKUP_SHUTDOWN"), Options(), output.path());
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (test::ReadFile(child.standardErrorFile).find("error list shown") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the error list never appeared";
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    ProcessResult r = test::WaitProcess(child, 30s);
    EXPECT_FALSE(r.timedOut);
    // The run itself had ended: its outcome and the power-off request stand.
    EXPECT_EQ(r.exitCode, 1) << r.standardError;
    EXPECT_EQ(test::ReadFile(dir_ / "share/total.txt"), "0\r\n0\r\n");
    EXPECT_EQ(Effects(), "poweroff\r\n");
}

TEST_F(RuntimeBackup, SigtermEndsALongCopyQuicklyAndKeepsItsAccount) {
    Install("BACKUP_FLAG_CREATE_ALL=TRUE\r\n");
    // Small files and a big one in one job with a log. With every 64 KiB step
    // of the kernel's copy slowed to 8 ms, the big file's copy takes about
    // 8 s, long enough to be caught in the middle.
    std::string src = dir_ / "src";
    for (int i = 0; i < 20; ++i)
        test::WriteFile(src + "/small" + std::to_string(i) + ".txt", std::string(1000 + i, 's'));
    test::WriteDataFile(src + "/big.bin", 64ull * 1024 * 1024);
    test::WriteFile(dir_ / "daily.script", "/S:" + src + " /D:" + (dir_ / "dst") +
                                               " /L:" + (dir_ / "logs/pc.log") + "\r\n");

    test::TempDir output;
    test::StartedProcess child = test::StartProcess(Argv("/BACKUP_SHUTDOWN", {"/MEM:4096"}),
                                                    SlowCopyOptions(8000), output.path());
    std::error_code ec;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    std::uintmax_t seen = 0;
    while ((seen = test::CopyInProgress(dir_ / "dst", child.pid)) < 8 * 1024 * 1024) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the big copy never got going";
        std::this_thread::sleep_for(1ms);
    }
    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    ProcessResult r = test::WaitProcess(child, 60s);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    std::cerr << "[ measured ] SIGTERM to exit: " << took.count() << " ms\n";

    EXPECT_EQ(r.exitCode, 2) << r.standardError;
    EXPECT_LT(took, 5s);
    // The incomplete copy does not stay to look like a backup.
    EXPECT_FALSE(test::Exists(dir_ / "dst/big.bin"));

    // Every small file that reached the destination is in the log.
    std::string log = test::ReadFile(dir_ / "logs/pc.log");
    std::uint64_t bytes = 0;
    int files = 0;
    for (int i = 0; i < 20; ++i) {
        std::string name = "small" + std::to_string(i) + ".txt";
        if (!test::Exists(dir_ / ("dst/" + name))) continue;
        ++files;
        bytes += fs::file_size(dir_ / ("dst/" + name));
        EXPECT_NE(log.find(src + "/" + name + " "), std::string::npos) << name << "\n" << log;
    }
    EXPECT_EQ(log.find("big.bin"), std::string::npos) << "the big file was not completed";
    EXPECT_EQ(log.find(Text("LOGING", "LOG_MSG_3_A")), std::string::npos);
    EXPECT_EQ(log.find(Text("LOGING", "LOG_MSG_3_B")), std::string::npos);
    // The totals count the whole files and the blocks of the big file written
    // up to the halt: at least what was seen before the signal, less than all.
    std::vector<std::string> totals = Lines(test::ReadFile(dir_ / "share/total.txt"));
    ASSERT_EQ(totals.size(), 2u);
    std::uint64_t megabytes = std::stoull(totals[0]);
    EXPECT_GE(megabytes, std::stoull(Megabytes(bytes + seen)));
    EXPECT_LT(megabytes, std::stoull(Megabytes(bytes + fs::file_size(src + "/big.bin"))));
    EXPECT_EQ(totals[1], std::to_string(files));
    EXPECT_EQ(FlagsPresent(), std::vector<std::string>{"hv_error_user.flag"});
    EXPECT_EQ(Effects(), "") << "an interrupted run never powers off";
}

using test::XServer;

TEST_F(RuntimeBackup, SigtermWhileTheStopQuestionIsOpenInterruptsTheRun) {
    XServer x;
    if (x.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    Install("BACKUP_FLAG_CREATE_ALL=TRUE\r\n");
    std::string src = dir_ / "src";
    fs::create_directories(src);
    // About 30 s of copying (64 KiB steps of 30 ms): still at work while the
    // window is clicked and the question comes, however busy the machine.
    test::WriteDataFile(src + "/big.bin", 64ull * 1024 * 1024);
    test::WriteFile(src + "/small.txt", "small");
    test::WriteFile(dir_ / "daily.script", "/S:" + src + " /D:" + (dir_ / "dst") +
                                               " /L:" + (dir_ / "logs/pc.log") + "\r\n");

    test::ProcessOptions options = SlowCopyOptions(30000);
    // The question is really shown.
    options.environment.erase("HALVORA_NONINTERACTIVE");
    options.unsetEnvironment.push_back("HALVORA_NONINTERACTIVE");
    options.environment["QT_QPA_PLATFORM"] = "xcb";
    options.environment["DISPLAY"] = x.display();
    test::TempDir output;
    test::StartedProcess child =
        test::StartProcess(Argv("/BACKUP", {"/MEM:4096"}), options, output.path());
    const std::string title = "Halvora.lite (daily.script)";
    std::error_code ec;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (x.Windows(title).size() != 1 ||
           test::CopyInProgress(dir_ / "dst", child.pid) < 1000000) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << x.display() << " windows " << x.Windows(title).size() << " size "
            << test::CopyInProgress(dir_ / "dst", child.pid)
            << test::ReadFile(child.standardErrorFile);
        std::this_thread::sleep_for(20ms);
    }

    // Click Stop, in the window's own coordinates 370,84 (47 x 29).
    std::string window = x.Windows(title).front();
    std::string geometry = x.Tool({"getwindowgeometry", "--shell", window});
    auto value = [&](const std::string& key) {
        size_t at = geometry.find(key + "=");
        return std::stoi(geometry.substr(at + key.size() + 1));
    };
    x.Tool({"mousemove", std::to_string(value("X") + 393), std::to_string(value("Y") + 98), "click",
            "1"});
    // The question is a second window of the runtime (its title is not the
    // backup window's).
    while (x.WindowsOf(child.pid).size() < 2) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no Stop question appeared";
        std::this_thread::sleep_for(20ms);
    }
    std::uintmax_t halted = test::CopyInProgress(dir_ / "dst", child.pid);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(test::CopyInProgress(dir_ / "dst", child.pid), halted)
        << "the copy stands while asking";

    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    ProcessResult r = test::WaitProcess(child, 30s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 2) << r.standardError;
    EXPECT_NE(r.standardError.find(Text("MAIN_FORM", "WARNING_1")), std::string::npos);
    // Not a confirmed Stop: the job's log gets its lines but no end lines.
    std::string log = test::ReadFile(dir_ / "logs/pc.log");
    if (test::Exists(dir_ / "dst/small.txt")) {
        EXPECT_NE(log.find(src + "/small.txt "), std::string::npos) << log;
    }
    EXPECT_EQ(log.find(Text("LOGING", "LOG_MSG_3_B")), std::string::npos) << log;
    EXPECT_FALSE(test::Exists(dir_ / "dst/big.bin"));
    EXPECT_EQ(FlagsPresent(), std::vector<std::string>{"hv_error_user.flag"});
}

}  // namespace
}  // namespace halvora
