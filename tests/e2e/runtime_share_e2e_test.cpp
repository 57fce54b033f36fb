// The real halvora binary backing up onto a real SMB share: a Samba server in a
// private network namespace, mounted through a FUSE SMB client once per
// workstation. What is checked on the share is read from the server's own
// folder, so it is what the server really stored.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/core/share_lock.h"
#include "common/core/temporary_name.h"
#include "tests/support/child_process.h"
#include "tests/support/process.h"
#include "tests/support/samba_share.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProcessResult;

// A weekday morning in local time, far from any clock change.
std::time_t Morning(int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Both times given: some SMB clients drop a change that leaves one out.
void SetTime(const std::string& path, std::time_t seconds, long nanoseconds = 0) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

timespec ModificationTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {-1, 0};
    return st.st_mtim;
}

// The start of the time's two-second step in local time: the date a backup
// copy carries.
std::time_t StepStart(std::time_t time) {
    std::tm tm{};
    ::localtime_r(&time, &tm);
    return time - tm.tm_sec % 2;
}

std::string Text(const char* section, const char* key) {
    std::string ini = test::DeliveredLanguageIni();
    size_t s = ini.find("[" + std::string(section) + "]");
    size_t k = ini.find("\n" + std::string(key) + "=", s);
    size_t v = k + std::string(key).size() + 2;
    return ini.substr(v, ini.find_first_of("\r\n", v) - v);
}

// Files below a root with their content.
std::map<std::string, std::string> Files(const std::string& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).string()] = test::ReadFile(entry.path());
        }
    }
    return files;
}

int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class RuntimeOnShare : public ::testing::Test {
protected:
    struct Workstation {
        std::string name;     // its computer name
        std::string share;    // the share's root as this workstation mounts it
        std::string program;  // its installed programs
        long clockShift = 0;  // seconds its clock is wrong by
    };

    void SetUp() override {
        std::string why = test::SambaShare::Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        share_ = std::make_unique<test::SambaShare>(dir_ / "smb");
    }

    // Another workstation with its own mount of the share; its totals file
    // and flag folder are on the share.
    Workstation AddWorkstation(const std::string& name, const std::string& settings = "") {
        Workstation w;
        w.name = name;
        w.share = share_->Mount(name);
        std::string ini = test::DeliveredLanguageIniWith(
            "BACKUP_COUNTER=" + w.share + "/total.txt\r\n" + "BACKUP_FLAG_FILE=" + w.share +
            "/flags/" + name + "\r\n" + settings);
        w.program = test::MakeProgramFolder(dir_ / ("ws-" + name), ini);
        return w;
    }
    void Reinstall(const Workstation& w, const std::string& settings) {
        test::WriteFile(w.program + "/Language.ini",
                        test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + w.share +
                                                       "/total.txt\r\nBACKUP_FLAG_FILE=" + w.share +
                                                       "/flags/" + w.name + "\r\n" + settings));
    }

    test::ProcessOptions Options() const { return test::UnattendedRunOptions(dir_.path(), 300s); }
    // A workstation keeps its pending figures in a state folder of its own,
    // and may have a wrong clock.
    test::ProcessOptions OptionsFor(const Workstation& w) const {
        test::ProcessOptions options = Options();
        options.environment["XDG_STATE_HOME"] = dir_ / ("state-" + w.name);
        if (w.clockShift != 0) {
            options.environment["LD_PRELOAD"] = HALVORA_TEST_CLOCK_SHIFT_LIBRARY;
            options.environment["HALVORA_TEST_CLOCK_SHIFT"] = std::to_string(w.clockShift);
        }
        return options;
    }
    std::vector<std::string> Argv(const Workstation& w, const std::string& script) const {
        return {test::RunAsComputerProgram(),
                w.name,
                w.program + "/halvora",
                "/BACKUP",
                script,
                "/DAY:ALL"};
    }
    ProcessResult Run(const Workstation& w, const std::string& script) const {
        return test::RunProcess(Argv(w, script), Options());
    }
    // What the server holds at a path of the share.
    std::string Served(const std::string& relative) const {
        return share_->servedFolder() + "/" + relative;
    }
    std::string Totals() const {
        return test::Exists(Served("total.txt")) ? test::ReadFile(Served("total.txt")) : "<none>";
    }
    std::vector<std::string> FlagsOf(const Workstation& w) const {
        std::vector<std::string> present;
        for (const char* name : {"hv_ok.flag", "hv_error_user.flag", "hv_error_file.flag"}) {
            if (test::Exists(Served("flags/" + w.name + "/" + name))) present.push_back(name);
        }
        return present;
    }

    test::TempDir dir_;
    std::unique_ptr<test::SambaShare> share_;
};

TEST_F(RuntimeOnShare, SecondRunOfAnUnchangedTreeCopiesNothing) {
    Workstation pc = AddWorkstation("PC01");
    std::string src = dir_ / "src";
    // Dates on odd seconds and with nanoseconds that no SMB time can hold.
    std::map<std::string, std::string> tree = {
        {"letter.txt", "Dear Ann,\n"},
        {"Projects/2024/plan.odt", std::string(300000, 'p')},
        {"Projects/2024/notes", "no extension"},
        {"Projects/.hidden.cfg", "hidden"},
        {"big.bin", std::string(3 * 1000 * 1000 + 7, 'b')},
    };
    int i = 0;
    for (const auto& [path, content] : tree) {
        test::WriteFile(src + "/" + path, content);
        SetTime(src + "/" + path, Morning(9, 15, 1 + 2 * i), 123456789L * (i + 1) % 1000000000L);
        ++i;
    }
    test::WriteFile(dir_ / "daily.script", "/S:" + src + " /D:" + pc.share + "/PC01/docs /L:" +
                                               (dir_ / "logs/PC01.log") + "\r\n");

    ProcessResult first = Run(pc, dir_ / "daily.script");
    ASSERT_EQ(first.exitCode, 0) << first.standardError;
    EXPECT_EQ(Files(Served("PC01/docs")), tree);
    // The dates stuck: each copy carries its source's two-second step.
    for (const auto& [path, content] : tree) {
        timespec source = ModificationTime(src + "/" + path);
        timespec copy = ModificationTime(Served("PC01/docs/" + path));
        EXPECT_EQ(copy.tv_sec, StepStart(source.tv_sec)) << path;
        EXPECT_EQ(copy.tv_nsec, 0) << path;
    }
    std::string log = test::ReadFile(dir_ / "logs/PC01.log");
    EXPECT_EQ(CountOf(log, "  - " + Text("LOGING", "LOG_VALUE_4_A") + " "), 5) << log;
    EXPECT_EQ(Totals(), "3\r\n5\r\n");
    EXPECT_FALSE(test::Exists(Served("total.txt.lock")));

    ProcessResult second = Run(pc, dir_ / "daily.script");
    ASSERT_EQ(second.exitCode, 0) << second.standardError;
    std::string secondLog = test::ReadFile(dir_ / "logs/PC01.log").substr(log.size());
    EXPECT_EQ(CountOf(secondLog, "  - " + Text("LOGING", "LOG_VALUE_4_A") + " "), 0) << secondLog;
    EXPECT_EQ(CountOf(secondLog, "  - " + Text("LOGING", "LOG_VALUE_4_C") + " "), 5) << secondLog;
    EXPECT_EQ(Totals(), "3\r\n5\r\n") << "the second run counted nothing new";
    EXPECT_EQ(Files(Served("PC01/docs")), tree);
}

TEST_F(RuntimeOnShare, SynchronisingDeletesOrphansOnTheShareOnly) {
    Workstation pc = AddWorkstation("PC01");
    std::string src = dir_ / "src";
    test::WriteFile(src + "/keep.doc", "kept");
    test::WriteFile(src + "/sub/a.xls", "sheet");
    test::WriteFile(dir_ / "sync.script", "/S:" + src + " /D:" + pc.share + "/mirror /SYNC /L:" +
                                              (dir_ / "logs/PC01.log") + "\r\n");
    ProcessResult first = Run(pc, dir_ / "sync.script");
    ASSERT_EQ(first.exitCode, 0) << first.standardError;

    // Orphans put on the share by another client and by the server's side.
    test::WriteFile(pc.share + "/mirror/orphan.doc", "gone at the source");
    test::WriteFile(Served("mirror/OldFolder/inside.txt"), "gone too");
    test::WriteFile(Served("mirror/sub/orphan2.txt"), "gone as well");
    ProcessResult second = Run(pc, dir_ / "sync.script");
    ASSERT_EQ(second.exitCode, 0) << second.standardError;

    EXPECT_EQ(Files(Served("mirror")),
              (std::map<std::string, std::string>{{"keep.doc", "kept"}, {"sub/a.xls", "sheet"}}));
    EXPECT_FALSE(test::Exists(Served("mirror/OldFolder")));
    EXPECT_EQ(Files(src),
              (std::map<std::string, std::string>{{"keep.doc", "kept"}, {"sub/a.xls", "sheet"}}));
    EXPECT_EQ(Totals(), "0\r\n2\r\n");
    std::string log = test::ReadFile(dir_ / "logs/PC01.log");
    EXPECT_EQ(CountOf(log, "  - " + Text("LOGING", "LOG_VALUE_5") + " "), 3) << log;
}

// The share takes `Report.doc` and `report.doc` for one name: a source
// renamed in case only keeps its one backup under the new spelling, even with
// /SYNC, and two source names that are one there are an error each, with the
// backup of the first left as it was.
TEST_F(RuntimeOnShare, NamesThatDifferOnlyInCaseAreOneNameOnTheShare) {
    Workstation pc = AddWorkstation("PC01");
    std::string src = dir_ / "src";
    test::WriteFile(src + "/Report.doc", "report");
    test::WriteFile(src + "/Docs/x.txt", "x");
    test::WriteFile(src + "/note.txt", "first note");
    test::WriteFile(dir_ / "sync.script", "/S:" + src + " /D:" + pc.share + "/mirror /SYNC /L:" +
                                              (dir_ / "logs/PC01.log") + "\r\n");
    ProcessResult first = Run(pc, dir_ / "sync.script");
    ASSERT_EQ(first.exitCode, 0) << first.standardError;
    std::string log = test::ReadFile(dir_ / "logs/PC01.log");

    fs::rename(src + "/Report.doc", src + "/report.doc");
    fs::rename(src + "/Docs", src + "/docs");
    test::WriteFile(src + "/NOTE.TXT", "another note");
    ProcessResult second = Run(pc, dir_ / "sync.script");
    EXPECT_EQ(second.exitCode, 1) << second.standardError;
    const std::string clash = Text("LOGING", "ERROR_CASE_CLASH");
    EXPECT_EQ(
        CountOf(second.standardError, clash + " " + src + "/note.txt -> " + src + "/NOTE.TXT\n"), 1)
        << second.standardError;
    EXPECT_EQ(
        CountOf(second.standardError, clash + " " + src + "/NOTE.TXT -> " + src + "/note.txt\n"), 1)
        << second.standardError;
    const std::map<std::string, std::string> kept = {
        {"report.doc", "report"}, {"docs/x.txt", "x"}, {"note.txt", "first note"}};
    EXPECT_EQ(Files(Served("mirror")), kept);
    std::string secondLog = test::ReadFile(dir_ / "logs/PC01.log").substr(log.size());
    EXPECT_EQ(CountOf(secondLog, "  - " + Text("LOGING", "LOG_VALUE_5") + " "), 0) << secondLog;
    EXPECT_EQ(CountOf(secondLog, "  - " + Text("LOGING", "LOG_VALUE_4_A") + " "), 0) << secondLog;

    // Once the second note is renamed, the next run has nothing else to do.
    fs::rename(src + "/NOTE.TXT", src + "/note 2.txt");
    ProcessResult third = Run(pc, dir_ / "sync.script");
    ASSERT_EQ(third.exitCode, 0) << third.standardError;
    std::string thirdLog = test::ReadFile(dir_ / "logs/PC01.log");
    ProcessResult fourth = Run(pc, dir_ / "sync.script");
    ASSERT_EQ(fourth.exitCode, 0) << fourth.standardError;
    std::string lastLog = test::ReadFile(dir_ / "logs/PC01.log").substr(thirdLog.size());
    EXPECT_EQ(CountOf(lastLog, "  - " + Text("LOGING", "LOG_VALUE_4_A") + " "), 0) << lastLog;
    EXPECT_EQ(CountOf(lastLog, "  - " + Text("LOGING", "LOG_VALUE_5") + " "), 0) << lastLog;
    EXPECT_EQ(CountOf(lastLog, "  - " + Text("LOGING", "LOG_VALUE_4_C") + " "), 4) << lastLog;
    std::map<std::string, std::string> all4 = kept;
    all4["note 2.txt"] = "another note";
    EXPECT_EQ(Files(Served("mirror")), all4);
    for (const auto& entry : fs::directory_iterator(Served("mirror"))) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".hv~")) << entry.path();
    }
}

TEST_F(RuntimeOnShare, TwoSecondRuleHoldsWithTheSharesTimes) {
    Workstation pc = AddWorkstation("PC01");
    // Destination dates are set through the SMB client, which keeps whole
    // seconds of them (the fractions below are cut off on the share).
    struct Case {
        const char* name;
        std::time_t source;
        long sourceNs;
        std::time_t dest;
        long destNs;
        bool sameSize;
        bool copied;
    };
    const Case cases[] = {
        {"same_step.txt", Morning(10, 0, 0), 0, Morning(10, 0, 1), 999999900, true, false},
        {"same_step_fine.txt", Morning(10, 0, 3), 123456789, Morning(10, 0, 2), 100, true, false},
        {"next_step.txt", Morning(10, 0, 1), 500000000, Morning(10, 0, 2), 0, true, true},
        {"dest_newer.txt", Morning(10, 0, 2), 0, Morning(10, 0, 4), 0, true, true},
        {"dest_older.txt", Morning(10, 0, 4), 0, Morning(10, 0, 3), 999999900, true, true},
        {"size_differs.txt", Morning(10, 0, 0), 0, Morning(10, 0, 0), 0, false, true},
    };
    for (const Case& c : cases) {
        test::WriteFile(dir_ / ("src/" + std::string(c.name)), "new content");
        SetTime(dir_ / ("src/" + std::string(c.name)), c.source, c.sourceNs);
        std::string dest = pc.share + "/dst/" + c.name;
        // The server stamps the write time when the client really closes the
        // write handle, which may come after close() returned; a rename first
        // makes the client finish with it (the runtime does the same).
        std::string staged = pc.share + "/dst/.staged~" + c.name;
        test::WriteFile(staged, c.sameSize ? "old content" : "older content");
        ASSERT_EQ(::rename(staged.c_str(), dest.c_str()), 0) << dest;
        SetTime(dest, c.dest, c.destNs);
    }
    test::WriteFile(dir_ / "daily.script", "/S:" + (dir_ / "src") + " /D:" + pc.share +
                                               "/dst /L:" + (dir_ / "logs/PC01.log") + "\r\n");
    ProcessResult r = Run(pc, dir_ / "daily.script");
    ASSERT_EQ(r.exitCode, 0) << r.standardError;

    std::string log = test::ReadFile(dir_ / "logs/PC01.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = "  - " + Text("LOGING", c.copied ? "LOG_VALUE_4_A" : "LOG_VALUE_4_C") +
                           " " + (dir_ / "src/") + c.name + " ";
        EXPECT_EQ(CountOf(log, line), 1) << log;
        EXPECT_EQ(test::ReadFile(Served("dst/") + c.name),
                  c.copied ? "new content" : "old content");
        timespec now = ModificationTime(Served("dst/") + c.name);
        if (c.copied) {
            EXPECT_EQ(now.tv_sec, StepStart(c.source));
            EXPECT_EQ(now.tv_nsec, 0);
        } else {
            EXPECT_EQ(now.tv_sec, c.dest) << "an unchanged copy keeps its date";
        }
    }
    EXPECT_EQ(Totals(), "0\r\n4\r\n");
}

// One job log on the share, written by runs of two workstations in turn: each
// run's section follows the last one's (the end is found through the other
// client too), and logging never disturbs the copy on the same mount.
TEST_F(RuntimeOnShare, AJobLogOnTheShareGrowsRunByRun) {
    std::vector<Workstation> stations = {AddWorkstation("PC01"), AddWorkstation("PC02")};
    std::map<std::string, std::string> tree = {
        {"a.txt", "a"}, {"sub/b.txt", "bb"}, {"sub/c.doc", std::string(200000, 'c')}};
    for (const auto& [path, content] : tree) test::WriteFile(dir_ / ("src/" + path), content);
    for (const Workstation& w : stations) {
        test::WriteFile(dir_ / (w.name + ".script"), "/S:" + (dir_ / "src") + " /D:" + w.share +
                                                         "/" + w.name + " /L:" + w.share +
                                                         "/logs/office.log\r\n");
    }
    const std::string copied = "  - " + Text("LOGING", "LOG_VALUE_4_A") + " ";
    const std::string unchanged = "  - " + Text("LOGING", "LOG_VALUE_4_C") + " ";
    const std::string finished = Text("LOGING", "LOG_MSG_3_A");
    struct Step {
        size_t station;
        int copied;
        int unchanged;
    };
    std::string before;
    for (const Step& step : {Step{0, 3, 0}, Step{1, 3, 0}, Step{0, 0, 3}}) {
        const Workstation& w = stations[step.station];
        SCOPED_TRACE(w.name + " run " + std::to_string(CountOf(before, finished) + 1));
        ProcessResult r = Run(w, dir_ / (w.name + ".script"));
        ASSERT_EQ(r.exitCode, 0) << r.standardError;
        EXPECT_EQ(Files(Served(w.name)), tree);
        std::string log = test::ReadFile(Served("logs/office.log"));
        ASSERT_EQ(log.substr(0, before.size()), before) << "an earlier section was overwritten";
        std::string section = log.substr(before.size());
        EXPECT_NE(section.find(w.name), std::string::npos) << section;
        EXPECT_EQ(CountOf(section, copied), step.copied) << section;
        EXPECT_EQ(CountOf(section, unchanged), step.unchanged) << section;
        EXPECT_EQ(CountOf(section, finished), 1) << section;
        before = log;
    }
}

TEST_F(RuntimeOnShare, TotalsAndFlagFilesLiveOnTheShare) {
    Workstation pc = AddWorkstation("PC01", "BACKUP_FLAG_CREATE_ALL=TRUE\r\n");
    // Totals of earlier runs and the flag of an earlier failed run.
    test::WriteFile(Served("total.txt"), "10\r\n4\r\n");
    test::WriteFile(Served("flags/PC01/hv_error_file.flag"), "");
    test::WriteFile(dir_ / "src/a.bin", std::string(1000000, 'a'));
    test::WriteFile(dir_ / "src/b.bin", std::string(400000, 'b'));
    test::WriteFile(dir_ / "src/c.txt", std::string(100000, 'c'));
    // The filter keeps a file in a folder's way an error (it never selects
    // that file, so the folder cannot replace it).
    test::WriteFile(dir_ / "daily.script",
                    "/S:" + (dir_ / "src") + " /D:" + pc.share + "/PC01 /FILES_ONLY:bin txt\r\n");

    ProcessResult ok = Run(pc, dir_ / "daily.script");
    ASSERT_EQ(ok.exitCode, 0) << ok.standardError;
    // 10 + 1.5 MB rounds to 12.
    EXPECT_EQ(Totals(), "12\r\n7\r\n");
    EXPECT_EQ(FlagsOf(pc), std::vector<std::string>{"hv_ok.flag"});
    EXPECT_EQ(test::ReadFile(Served("flags/PC01/hv_ok.flag")), "");
    EXPECT_FALSE(test::Exists(Served("total.txt.lock")));

    // A run with an error: the ok flag gives way to the error flag.
    test::WriteFile(dir_ / "src/Reports/q1.txt", "q1");
    test::WriteFile(Served("PC01/Reports"), "a file where a folder is needed");
    ProcessResult failed = Run(pc, dir_ / "daily.script");
    ASSERT_EQ(failed.exitCode, 1) << failed.standardError;
    EXPECT_EQ(FlagsOf(pc), std::vector<std::string>{"hv_error_file.flag"});
    EXPECT_EQ(Totals(), "12\r\n7\r\n");

    // With the stop setting, the flag left on the share keeps the next run out.
    Reinstall(pc, "BACKUP_FLAG_CREATE_ALL=TRUE\r\nBACKUP_FLAG_STOP=TRUE\r\n");
    test::WriteFile(dir_ / "src/new.txt", "new");
    ProcessResult refused = Run(pc, dir_ / "daily.script");
    EXPECT_EQ(refused.exitCode, 3) << refused.standardError;
    EXPECT_NE(refused.standardError.find(Text("MAIN_FORM", "WARNING_3")), std::string::npos)
        << refused.standardError;
    EXPECT_FALSE(test::Exists(Served("PC01/new.txt")));
    EXPECT_EQ(Totals(), "12\r\n7\r\n");
    EXPECT_EQ(FlagsOf(pc), std::vector<std::string>{"hv_error_file.flag"});
}

// Another workstation has the totals file open (the counter e-mail wizard, an
// editor) when a run replaces it: the server refuses the rename over an open
// file for that moment, and the run tries again instead of losing its counts.
TEST_F(RuntimeOnShare, ATotalsFileOpenOnAnotherWorkstationIsReplacedOnceClosed) {
    Workstation pc = AddWorkstation("PC01");
    Workstation reader = AddWorkstation("PC02");
    test::WriteFile(Served("total.txt"), "10\r\n4\r\n");
    test::WriteFile(dir_ / "src/a.txt", "a");
    test::WriteFile(dir_ / "daily.script",
                    "/S:" + (dir_ / "src") + " /D:" + pc.share + "/PC01\r\n");

    fs::create_directories(dir_ / "run-output");
    int fd = ::open((reader.share + "/total.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    test::StartedProcess run =
        test::StartProcess(Argv(pc, dir_ / "daily.script"), Options(), dir_ / "run-output");
    // Held open until a while after the run has written its new totals file
    // beside the old one: its first rename meets the open file.
    auto newTotalsWritten = [&] {
        for (const auto& entry : fs::directory_iterator(share_->servedFolder())) {
            if (IsTemporaryNameFor(entry.path().filename().string(), "total.txt")) return true;
        }
        return false;
    };
    auto until = std::chrono::steady_clock::now() + 120s;
    while (!newTotalsWritten() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(1500ms);
    ::close(fd);

    ProcessResult r = test::WaitProcess(run, 300s);
    EXPECT_EQ(r.exitCode, 0) << r.standardError;
    EXPECT_EQ(Totals(), "10\r\n5\r\n") << r.standardError;
    for (const auto& entry : fs::directory_iterator(share_->servedFolder())) {
        EXPECT_FALSE(IsTemporaryNameFor(entry.path().filename().string(), "total.txt"))
            << entry.path();
    }
}

// Two workstations, each with its own SMB client of the same share, all runs
// started at once, one workstation's clock 150 s behind or ahead (a dead
// clock battery, a dual-boot PC): no live lock is ever broken, every count
// is in.
TEST_F(RuntimeOnShare, RunsOfTwoWorkstationsFinishingTogetherLoseNoCount) {
    std::vector<Workstation> stations = {AddWorkstation("PC01"), AddWorkstation("PC02")};
    const int runsPerStation = 10;
    int expected = 0;
    for (long shift : {-150L, 150L}) {
        SCOPED_TRACE("PC01's clock off by " + std::to_string(shift) + " s");
        stations[0].clockShift = shift;
        std::vector<std::pair<std::vector<std::string>, test::ProcessOptions>> commands;
        for (const Workstation& w : stations) {
            for (int i = 0; i < runsPerStation; ++i) {
                std::string id = w.name + "-" + std::to_string(shift) + "-" + std::to_string(i);
                test::WriteFile(dir_ / ("src/" + id + "/file.txt"), "run " + id);
                test::WriteFile(dir_ / (id + ".script"), "/S:" + (dir_ / ("src/" + id)) +
                                                             " /D:" + w.share + "/" + w.name + "/" +
                                                             id + "\r\n");
                test::ProcessOptions options = OptionsFor(w);
                // A queue of twenty at the lock takes longer than a lone run's wait.
                options.environment["HALVORA_TOTALS_LOCK_WAIT_MS"] = "120000";
                commands.push_back({Argv(w, dir_ / (id + ".script")), options});
            }
        }
        // All started at once: the runs are short, so their totals updates meet.
        std::vector<std::unique_ptr<test::TempDir>> outputs;
        std::vector<test::StartedProcess> children;
        for (const auto& [argv, options] : commands) {
            outputs.push_back(std::make_unique<test::TempDir>());
            children.push_back(test::StartProcess(argv, options, outputs.back()->path()));
        }
        std::string errors;
        for (const auto& child : children) {
            ProcessResult r = test::WaitProcess(child, 300s);
            EXPECT_EQ(r.exitCode, 0) << r.standardError;
            EXPECT_EQ(r.standardError.find("broke"), std::string::npos) << r.standardError;
            errors += r.standardError;
        }
        expected += static_cast<int>(commands.size());
        EXPECT_EQ(Totals(), "0\r\n" + std::to_string(expected) + "\r\n") << errors;
        EXPECT_FALSE(test::Exists(Served("total.txt.lock")));
    }
}

// A workstation that dies holding the totals lock (here a process of PC03,
// killed inside it) holds up the others' counts, never loses them: their
// runs end with the lock's error after a short wait and keep their figures,
// and once the lock is stale by the share's clock the next run of each adds
// them.
TEST_F(RuntimeOnShare, AHolderKilledInsideTheLockCostsNoCount) {
    std::vector<Workstation> stations = {AddWorkstation("PC01", "BACKUP_FLAG_CREATE_ALL=TRUE\r\n"),
                                         AddWorkstation("PC02", "BACKUP_FLAG_CREATE_ALL=TRUE\r\n")};
    const std::string pc03 = share_->Mount("PC03");
    test::WriteFile(Served("total.txt"), "10\r\n4\r\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ShareLockOptions options;
        options.ComputerName = "PC03";
        ShareLock lock;
        if (lock.Acquire(pc03 + "/total.txt.lock", options) != ShareLockResult::Acquired) _exit(1);
        [[maybe_unused]] ssize_t told = ::write(ready[1], "x", 1);
        while (true) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    ASSERT_EQ(test::WaitChild(holder, std::chrono::steady_clock::now() + 30s) & 0x7f, SIGKILL);

    auto runOn = [&](const Workstation& w, const std::string& id) {
        test::WriteFile(dir_ / ("src/" + id + "/file.txt"), "run " + id);
        test::WriteFile(dir_ / (id + ".script"),
                        "/S:" + (dir_ / ("src/" + id)) + " /D:" + w.share + "/" + id + "\r\n");
        test::ProcessOptions options = OptionsFor(w);
        options.environment["HALVORA_TOTALS_LOCK_WAIT_MS"] = "1000";
        return test::RunProcess(Argv(w, dir_ / (id + ".script")), options);
    };
    for (const Workstation& w : stations) {
        ProcessResult r = runOn(w, w.name + "-held");
        EXPECT_EQ(r.exitCode, 1) << r.standardError;
        EXPECT_NE(r.standardError.find(Text("LOGING", "ERROR_COUNTER_LOCK")), std::string::npos)
            << r.standardError;
        EXPECT_NE(r.standardError.find("PC03"), std::string::npos) << r.standardError;
        EXPECT_EQ(FlagsOf(w), std::vector<std::string>{"hv_error_file.flag"});
    }
    EXPECT_EQ(Totals(), "10\r\n4\r\n");

    // Ten minutes later on the server's clock.
    const std::string lock = Served("total.txt.lock");
    timespec old[2] = {{std::time(nullptr) - 600, 0}, {std::time(nullptr) - 600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (lock + "/holder").c_str(), old, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), old, 0), 0);
    for (const Workstation& w : stations) {
        ProcessResult r = runOn(w, w.name + "-later");
        EXPECT_EQ(r.exitCode, 0) << r.standardError;
        EXPECT_EQ(FlagsOf(w), std::vector<std::string>{"hv_ok.flag"});
    }
    EXPECT_EQ(Totals(), "10\r\n8\r\n");
    EXPECT_FALSE(test::Exists(lock));
    for (const Workstation& w : stations) {
        EXPECT_EQ(test::ReadFile(dir_ / ("state-" + w.name + "/halvora/pending-counts.txt")), "")
            << w.name;
    }
}

}  // namespace
}  // namespace halvora
