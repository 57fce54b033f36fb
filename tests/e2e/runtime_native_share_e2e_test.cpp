// The real halvora binary writing to a share path (\\server\share\...) itself,
// with no mount: a Samba server in a private network namespace, reached as a
// guest or with a login from a credentials file. What is checked on the
// share is read from the server's own folder.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/samba_share.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProcessResult;
using test::SambaShare;

constexpr const char* kPassword = "Brass-Lantern-42";

std::time_t Morning(int second) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 9;
    tm.tm_min = 15;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The start of the time's two-second step in local time.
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

// Whether a path of the backup lies under a temporary name: a copy not yet
// complete, or in a new folder that has no name of its own yet.
bool UnderTemporaryName(const fs::path& path) {
    for (const fs::path& part : path) {
        if (part.string().rfind(".hv~", 0) == 0) return true;
    }
    return false;
}

// Names and sizes: the contents are large.
std::string NamesAndSizes(const std::map<std::string, std::string>& files) {
    std::string text;
    for (const auto& [path, content] : files) {
        text += path + " " + std::to_string(content.size()) + "; ";
    }
    return text;
}

// Every file and folder below root (folders end in '/'), contents left out:
// what a run left behind under a temporary name shows here.
std::vector<std::string> Entries(const std::string& root) {
    std::vector<std::string> entries;
    if (!fs::exists(root)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        entries.push_back(fs::relative(entry.path(), root).string() +
                          (entry.is_directory() ? "/" : ""));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class RuntimeOnSharePath : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = SambaShare::Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        share_ = std::make_unique<SambaShare>(dir_ / "smb");
        home_ = share_->ClientHome("PC07");
        Install("");
        source_ = dir_ / "src";
        int i = 0;
        for (const auto& [path, content] : tree_) {
            test::WriteFile(source_ + "/" + path, content);
            timespec times[2] = {{Morning(1 + 2 * i), 0}, {Morning(1 + 2 * i), 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (source_ + "/" + path).c_str(), times, 0), 0);
            ++i;
        }
    }
    void Install(const std::string& settings) {
        std::string ini = test::DeliveredLanguageIniWith("BACKUP_COUNTER=NONE\r\n" + settings);
        if (program_.empty()) {
            program_ = test::MakeProgramFolder(dir_ / "ws", ini);
        } else {
            test::WriteFile(program_ + "/Language.ini", ini);
        }
    }
    // The settings block as given, counting on unless it says otherwise.
    void InstallSettings(const std::string& settings) {
        test::WriteFile(program_ + "/Language.ini", test::DeliveredLanguageIniWith(settings));
    }
    // A run with the options of the native workstation, and more of its own.
    test::ProcessOptions RunOptions(const std::map<std::string, std::string>& more = {}) const {
        test::ProcessOptions options = test::UnattendedRunOptions(dir_.path(), 300s);
        options.environment["HOME"] = home_;
        for (const auto& [name, value] : more) options.environment[name] = value;
        return options;
    }
    ProcessResult RunWith(const std::map<std::string, std::string>& more) const {
        return test::RunProcess(
            {program_ + "/halvora", "/BACKUP", dir_ / "daily.script", "/DAY:ALL"},
            RunOptions(more));
    }
    std::string Totals() const {
        return test::Exists(Served("total.txt")) ? test::ReadFile(Served("total.txt")) : "<none>";
    }
    std::string Pending() const {
        std::string path = dir_ / "state/halvora/pending-counts.txt";
        return test::Exists(path) ? test::ReadFile(path) : "";
    }
    // The share path as an office script writes it.
    static std::string SharePath(const std::string& below,
                                 const std::string& server = SambaShare::ServerName()) {
        return "\\\\" + server + "\\" + SambaShare::ShareName() + "\\" + below;
    }
    std::string JobLine(const std::string& source, const std::string& destination,
                        const std::string& options = "") const {
        return "/S:" + source + " /D:" + destination + options + " /L:" + (dir_ / "logs/PC07.log");
    }
    void WriteScript(const std::string& destination, const std::string& options = "") {
        WriteJobs({JobLine(source_, destination, options)});
    }
    void WriteJobs(const std::vector<std::string>& lines) {
        std::string script;
        for (const std::string& line : lines) script += line + "\r\n";
        test::WriteFile(dir_ / "daily.script", script);
    }
    ProcessResult Run(const std::map<std::string, std::string>& environment = {}) const {
        test::ProcessOptions options = test::UnattendedRunOptions(dir_.path(), 300s);
        options.environment["HOME"] = home_;
        for (const auto& [name, value] : environment) options.environment[name] = value;
        return test::RunProcess(
            {program_ + "/halvora", "/BACKUP", dir_ / "daily.script", "/DAY:ALL"}, options);
    }
    // The same run in a mount namespace of its own where the file at
    // `hidden` reads as empty.
    ProcessResult RunWithout(const std::string& hidden) const {
        test::ProcessOptions options = test::UnattendedRunOptions(dir_.path(), 300s);
        options.environment["HOME"] = home_;
        return test::RunProcess(
            {"unshare", "--mount", "--propagation", "private", "sh", "-c",
             "mount --bind /dev/null \"$0\" && exec \"$@\"", hidden, program_ + "/halvora",
             "/BACKUP", dir_ / "daily.script", "/DAY:ALL"},
            options);
    }
    // The same run in a network namespace of its own, whose only interface
    // (the loopback) is down.
    ProcessResult RunWithoutNetwork() const {
        test::ProcessOptions options = test::UnattendedRunOptions(dir_.path(), 300s);
        options.environment["HOME"] = home_;
        return test::RunProcess({"unshare", "--net", program_ + "/halvora", "/BACKUP",
                                 dir_ / "daily.script", "/DAY:ALL"},
                                options);
    }
    // What the dynamic loader opened during a run made with LD_DEBUG=files.
    std::string LoaderRecord(const std::string& prefix) const {
        std::string record;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0) {
                record += test::ReadFile(entry.path());
                fs::remove(entry.path());
            }
        }
        return record;
    }
    std::string Served(const std::string& relative) const {
        return share_->servedFolder() + "/" + relative;
    }
    std::string Log() const {
        return test::Exists(dir_ / "logs/PC07.log") ? test::ReadFile(dir_ / "logs/PC07.log") : "";
    }
    // Many small new files, written eight at a time for long enough to act
    // while they are.
    void AddManySmallFiles(int count) {
        for (int i = 0; i < count; ++i) {
            test::WriteFile(source_ + "/many/" + std::to_string(i % 7) + "/f" + std::to_string(i),
                            std::string(static_cast<size_t>(200 + i % 500), 'm'));
        }
    }
    // The backups of those under their final names on the share so far.
    int ManyBackedUp() const {
        int whole = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(Served("PC07/docs/many"), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!UnderTemporaryName(it->path().lexically_relative(Served("PC07/docs/many")))) {
                ++whole;
            }
        }
        return whole;
    }
    // The run, started once `backedUp` of those are on the share.
    test::StartedProcess StartUntil(int backedUp, const std::string& outputFolder) const {
        test::StartedProcess child = test::StartProcess(
            {program_ + "/halvora", "/BACKUP", dir_ / "daily.script", "/DAY:ALL"}, RunOptions(),
            outputFolder);
        auto deadline = std::chrono::steady_clock::now() + 120s;
        while (ManyBackedUp() < backedUp && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        return child;
    }
    // SIGSTOP: the server stops answering as a pulled cable does.
    void SignalServer(int signal) const {
        for (int pid : share_->ProcessIds()) ::kill(pid, signal);
    }
    std::string CredentialsFile(const std::string& password, mode_t mode) {
        std::string path = dir_ / "login.txt";
        test::WriteFile(path, "username = root\r\npassword = " + password + "\r\n");
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    test::TempDir dir_;
    std::unique_ptr<SambaShare> share_;
    std::string home_;
    std::string program_;
    std::string source_;
    const std::map<std::string, std::string> tree_ = {
        {"letter.txt", "Dear Ann,\n"},
        {"Projects/2024/plan.odt", std::string(300000, 'p')},
        {"Projects/2024/notes 100% #1", "no extension"},
        {"big.bin", std::string(3 * 1000 * 1000 + 7, 'b')},
    };
};

TEST_F(RuntimeOnSharePath, AGuestRunCopiesTheTreeAndASecondRunCopiesNothing) {
    WriteScript(SharePath("PC07\\docs"));
    ProcessResult first = Run();
    ASSERT_EQ(first.exitCode, 0) << first.standardError;
    EXPECT_EQ(Files(Served("PC07/docs")), tree_);
    for (const auto& [path, content] : tree_) {
        struct stat source {};
        struct stat copy {};
        ASSERT_EQ(::stat((source_ + "/" + path).c_str(), &source), 0);
        ASSERT_EQ(::stat(Served("PC07/docs/" + path).c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mtime, StepStart(source.st_mtime)) << path;
    }
    std::string log = Log();
    EXPECT_EQ(CountOf(log, "  - " + Text("LOGING", "LOG_VALUE_4_A") + " "), 4) << log;
    // Nothing of the share path reached the local file system.
    EXPECT_FALSE(fs::exists(dir_ / SharePath("PC07\\docs")));

    ProcessResult second = Run();
    ASSERT_EQ(second.exitCode, 0) << second.standardError;
    std::string again = Log().substr(log.size());
    EXPECT_EQ(CountOf(again, "  - " + Text("LOGING", "LOG_VALUE_4_A") + " "), 0) << again;
    EXPECT_EQ(CountOf(again, "  - " + Text("LOGING", "LOG_VALUE_4_C") + " "), 4) << again;
    EXPECT_EQ(Files(Served("PC07/docs")), tree_);
}

// Through the share client itself: a source renamed in case only keeps its
// one backup, now under the new spelling, and two source names that are one
// on the share are an error each, the backup of the first left as it was.
TEST_F(RuntimeOnSharePath, NamesThatDifferOnlyInCaseAreOneNameOnTheShare) {
    WriteScript(SharePath("PC07\\docs"));
    ProcessResult first = Run();
    ASSERT_EQ(first.exitCode, 0) << first.standardError;

    fs::rename(source_ + "/letter.txt", source_ + "/Letter.txt");
    fs::rename(source_ + "/Projects", source_ + "/projects");
    test::WriteFile(source_ + "/BIG.BIN", "not the big one");
    ProcessResult second = Run();
    EXPECT_EQ(second.exitCode, 1) << second.standardError;
    EXPECT_EQ(CountOf(second.standardError, Text("LOGING", "ERROR_CASE_CLASH")), 2)
        << second.standardError;
    std::map<std::string, std::string> expected;
    for (const auto& [path, content] : tree_) {
        std::string spelt = path;
        if (spelt == "letter.txt") spelt = "Letter.txt";
        if (spelt.starts_with("Projects/")) spelt = "projects/" + spelt.substr(9);
        expected[spelt] = content;
    }
    EXPECT_EQ(NamesAndSizes(Files(Served("PC07/docs"))), NamesAndSizes(expected));
    EXPECT_TRUE(Files(Served("PC07/docs")) == expected) << "a content differs";

    fs::remove(source_ + "/BIG.BIN");
    std::string before = Log();
    ProcessResult third = Run();
    ASSERT_EQ(third.exitCode, 0) << third.standardError;
    std::string again = Log().substr(before.size());
    EXPECT_EQ(CountOf(again, "  - " + Text("LOGING", "LOG_VALUE_4_A") + " "), 0) << again;
    EXPECT_EQ(CountOf(again, "  - " + Text("LOGING", "LOG_VALUE_4_C") + " "), 4) << again;
    EXPECT_EQ(NamesAndSizes(Files(Served("PC07/docs"))), NamesAndSizes(expected));
}

// Orphans go, files and whole folders; a backup that two source names share
// on a share that ignores case may be either's, and stays.
TEST_F(RuntimeOnSharePath, ASynchronisingJobDeletesWhatTheSourceNoLongerHolds) {
    test::WriteFile(Served("PC07/docs/orphan.txt"), "gone at the source");
    test::WriteFile(Served("PC07/docs/Old/a.txt"), "a");
    test::WriteFile(Served("PC07/docs/Old/deeper/b.odt"), "b");
    test::WriteFile(Served("PC07/docs/Projects/2024/stale.odt"), "an older plan");
    WriteScript("smb://" + SambaShare::ServerName() + "/" + SambaShare::ShareName() + "/PC07/docs",
                " /SYNC");
    ProcessResult first = Run();
    ASSERT_EQ(first.exitCode, 0) << first.standardError;
    EXPECT_EQ(NamesAndSizes(Files(Served("PC07/docs"))), NamesAndSizes(tree_));
    EXPECT_TRUE(Files(Served("PC07/docs")) == tree_) << "a content differs";
    EXPECT_FALSE(fs::exists(Served("PC07/docs/Old")));
    std::string log = Log();
    const std::string deleted = "  - " + Text("LOGING", "LOG_VALUE_5") + " ";
    // orphan.txt, stale.odt, and the folder Old (named by the folder that held it).
    EXPECT_EQ(CountOf(log, deleted), 3) << log;
    EXPECT_NE(log.find(deleted + "smb://"), std::string::npos) << log;

    // Two source names that are one on the share: the backup may be either's.
    test::WriteFile(source_ + "/Notes.txt", "mine");
    test::WriteFile(source_ + "/notes.txt", "yours");
    test::WriteFile(Served("PC07/docs/NOTES.TXT"), "the backup of one of them");
    ProcessResult second = Run();
    EXPECT_EQ(second.exitCode, 1) << second.standardError;
    EXPECT_EQ(CountOf(second.standardError, Text("LOGING", "ERROR_CASE_CLASH")), 2)
        << second.standardError;
    std::string again = Log().substr(log.size());
    EXPECT_EQ(CountOf(again, deleted), 0) << again;
    std::map<std::string, std::string> expected = tree_;
    expected["NOTES.TXT"] = "the backup of one of them";
    EXPECT_EQ(NamesAndSizes(Files(Served("PC07/docs"))), NamesAndSizes(expected));
    EXPECT_TRUE(Files(Served("PC07/docs")) == expected) << "a content differs";
}

TEST_F(RuntimeOnSharePath, TheFilterDecidesWhatASynchronisingJobDeletes) {
    test::WriteFile(Served("PC07/docs/old.txt"), "selected: deleted");
    test::WriteFile(Served("PC07/docs/old.odt"), "not selected: kept");
    test::WriteFile(Served("PC07/docs/Gone/a.txt"), "selected: deleted");
    test::WriteFile(Served("PC07/docs/Gone/keep.odt"), "not selected: kept with its folder");
    test::WriteFile(Served("PC07/docs/AllGone/x.txt"), "x");
    test::WriteFile(Served("PC07/docs/AllGone/deep/y.txt"), "y");
    WriteScript(SharePath("PC07\\docs"), " /SYNC /FILES_ONLY:txt");
    ProcessResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.standardError;
    EXPECT_EQ(Files(Served("PC07/docs")),
              (std::map<std::string, std::string>{
                  {"letter.txt", "Dear Ann,\n"},
                  {"old.odt", "not selected: kept"},
                  {"Gone/keep.odt", "not selected: kept with its folder"}}));
    EXPECT_FALSE(fs::exists(Served("PC07/docs/AllGone")));
}

// Other jobs' backups inside the synchronised one are told by their place on
// the share, whatever the spelling of their paths.
TEST_F(RuntimeOnSharePath, ASynchronisingJobLeavesOtherJobsBackupsInsideItsOwn) {
    test::WriteFile(dir_ / "mail/inbox.txt", "mail");
    test::WriteFile(dir_ / "kept/kept.txt", "kept");
    test::WriteFile(Served("PC07/docs/Old/a.txt"), "an orphan");
    WriteJobs({JobLine(dir_ / "mail", SharePath("pc07\\DOCS\\Mail")),
               JobLine(dir_ / "kept", SharePath("PC07\\docs\\old\\Kept")),
               JobLine(source_, SharePath("PC07\\docs"), " /SYNC")});
    ProcessResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.standardError;
    std::map<std::string, std::string> expected = tree_;
    expected["Mail/inbox.txt"] = "mail";
    expected["Old/Kept/kept.txt"] = "kept";
    EXPECT_EQ(NamesAndSizes(Files(Served("PC07/docs"))), NamesAndSizes(expected));
    EXPECT_TRUE(Files(Served("PC07/docs")) == expected) << "a content differs";
}

TEST_F(RuntimeOnSharePath, TwoJobsWithOneDestinationOnTheShareDeleteNothing) {
    test::WriteFile(dir_ / "other/other.txt", "the other job's");
    test::WriteFile(Served("PC07/docs/orphan.txt"), "may be the other job's");
    WriteJobs({JobLine(source_, SharePath("PC07\\docs"), " /SYNC"),
               JobLine(dir_ / "other", SharePath("pc07\\Docs"))});
    ProcessResult r = Run();
    EXPECT_EQ(r.exitCode, 1) << r.standardError;
    EXPECT_EQ(CountOf(r.standardError, Text("LOGING", "ERROR_SHARED_DESTINATION")), 1)
        << r.standardError;
    std::map<std::string, std::string> expected = tree_;
    expected["orphan.txt"] = "may be the other job's";
    expected["other.txt"] = "the other job's";
    EXPECT_EQ(NamesAndSizes(Files(Served("PC07/docs"))), NamesAndSizes(expected));
    EXPECT_TRUE(Files(Served("PC07/docs")) == expected) << "a content differs";
}

// An unplugged disk or an unmounted source must never empty the backup on
// the share.
TEST_F(RuntimeOnSharePath, AMissingOrEmptySourceDeletesNothingOnTheShare) {
    WriteScript(SharePath("PC07\\docs"), " /SYNC");
    ProcessResult first = Run();
    ASSERT_EQ(first.exitCode, 0) << first.standardError;
    struct Case {
        const char* what;
        bool keepFolder;
        const char* key;
    } cases[] = {{"missing", false, "ERROR_2"}, {"empty", true, "ERROR_10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(source_);
        if (c.keepFolder) fs::create_directories(source_);
        ProcessResult r = Run();
        EXPECT_EQ(r.exitCode, 1) << r.standardError;
        EXPECT_EQ(CountOf(r.standardError, Text("LOGING", c.key)), 1) << r.standardError;
        EXPECT_EQ(NamesAndSizes(Files(Served("PC07/docs"))), NamesAndSizes(tree_));
    }
}

// A file that became a folder and a folder that became a file are backed up
// in one run on the share too, the old kind going once the new one is there.
TEST_F(RuntimeOnSharePath, ANameThatChangedKindIsBackedUpInOneRun) {
    for (const char* options : {"", " /SYNC"}) {
        SCOPED_TRACE(options);
        fs::remove_all(Served("PC07"));
        fs::remove_all(source_);
        for (const auto& [path, content] : tree_) test::WriteFile(source_ + "/" + path, content);
        WriteScript(SharePath("PC07\\docs"), options);
        ProcessResult first = Run();
        ASSERT_EQ(first.exitCode, 0) << first.standardError;

        fs::remove(source_ + "/letter.txt");
        test::WriteFile(source_ + "/letter.txt/page 1.txt", "a folder now");
        fs::remove_all(source_ + "/Projects");
        test::WriteFile(source_ + "/Projects", "a file now");
        std::string before = Log();
        ProcessResult second = Run();
        ASSERT_EQ(second.exitCode, 0) << second.standardError;
        std::map<std::string, std::string> expected = {{"letter.txt/page 1.txt", "a folder now"},
                                                       {"Projects", "a file now"},
                                                       {"big.bin", tree_.at("big.bin")}};
        EXPECT_EQ(NamesAndSizes(Files(Served("PC07/docs"))), NamesAndSizes(expected));
        EXPECT_TRUE(Files(Served("PC07/docs")) == expected) << "a content differs";
        // Nothing left aside under a temporary name.
        EXPECT_EQ(Entries(Served("PC07/docs")),
                  (std::vector<std::string>{"Projects", "big.bin", "letter.txt/",
                                            "letter.txt/page 1.txt"}));
        std::string again = Log().substr(before.size());
        EXPECT_EQ(CountOf(again, "  - " + Text("LOGING", "LOG_VALUE_4_A") + " "), 2) << again;
    }
}

// What the job's filter does not select may be somebody else's: the backup
// of the old kind that holds it, or is it, stays, and says why.
TEST_F(RuntimeOnSharePath, ANameThatChangedKindKeepsWhatTheFilterDoesNotSelect) {
    struct Case {
        const char* what;
        const char* sourceFile;  // what the source holds now
        const char* backupFile;  // what the share holds in its way
        const char* key;
    } cases[] = {
        {"a folder holding an unselected file", "notes.txt", "notes.txt/draft.odt", "ERROR_3"},
        {"an unselected file where a folder is now", "archive/a.txt", "archive", "ERROR_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Served("PC07"));
        fs::remove_all(source_);
        test::WriteFile(source_ + "/" + c.sourceFile, "new");
        test::WriteFile(Served("PC07/docs/") + c.backupFile, "not this job's to delete");
        WriteScript(SharePath("PC07\\docs"), " /SYNC /FILES_ONLY:txt");
        ProcessResult r = Run();
        EXPECT_EQ(r.exitCode, 1) << r.standardError;
        EXPECT_EQ(CountOf(r.standardError, "halvora: " + Text("LOGING", c.key) + " "), 1)
            << r.standardError;
        EXPECT_EQ(Files(Served("PC07/docs")),
                  (std::map<std::string, std::string>{{c.backupFile, "not this job's to delete"}}));
    }
}

TEST_F(RuntimeOnSharePath, AShareThatDoesNotAnswerIsOneErrorNamingTheServer) {
    WriteScript(SharePath("PC07\\docs", "127.0.0.2"), " /SYNC");
    std::string error = "halvora: " + Text("LOGING", "ERROR_SHARE_UNREACHABLE") + " " +
                        SharePath("PC07\\docs", "127.0.0.2") + " -> 127.0.0.2\n";
    // With files to copy the copy phase meets the fault first; with none,
    // the synchronise phase does.
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty source" : "files to copy");
        if (empty) {
            fs::remove_all(source_);
            fs::create_directories(source_);
        }
        ProcessResult r = Run();
        EXPECT_EQ(r.exitCode, 1) << r.standardError;
        EXPECT_EQ(CountOf(r.standardError, error), 1) << r.standardError;
        // No error per file, and nothing of it made locally.
        EXPECT_EQ(CountOf(r.standardError, Text("LOGING", "ERROR_1")), 0) << r.standardError;
        EXPECT_FALSE(fs::exists(dir_ / SharePath("PC07\\docs", "127.0.0.2")));
    }
}

TEST_F(RuntimeOnSharePath, ALoginFromTheCredentialsFileAndItsRefusals) {
    share_->AddUser("root", kPassword);
    WriteScript(SharePath("PC07\\docs"), " /SYNC");

    Install("SHARE_CREDENTIALS=" + CredentialsFile("not the password", 0600) + "\r\n");
    ProcessResult wrong = Run();
    EXPECT_EQ(wrong.exitCode, 1) << wrong.standardError;
    EXPECT_EQ(CountOf(wrong.standardError, Text("LOGING", "ERROR_SHARE_SIGN_IN") + " " +
                                               SharePath("PC07\\docs") + " -> " +
                                               SambaShare::ServerName() + "\n"),
              1)
        << wrong.standardError;
    EXPECT_FALSE(fs::exists(Served("PC07")));

    // Readable by others: refused before any password goes anywhere.
    Install("SHARE_CREDENTIALS=" + CredentialsFile(kPassword, 0644) + "\r\n");
    ProcessResult open = Run();
    EXPECT_EQ(open.exitCode, 1) << open.standardError;
    EXPECT_EQ(CountOf(open.standardError, Text("LOGING", "ERROR_SHARE_CREDENTIALS")), 1)
        << open.standardError;
    EXPECT_FALSE(fs::exists(Served("PC07")));

    Install("SHARE_CREDENTIALS=" + CredentialsFile(kPassword, 0600) + "\r\n");
    WriteScript(SharePath("PC07\\docs"));
    ProcessResult right = Run();
    ASSERT_EQ(right.exitCode, 0) << right.standardError;
    EXPECT_EQ(Files(Served("PC07/docs")), tree_);

    for (const ProcessResult* r : {&wrong, &open, &right}) {
        EXPECT_EQ(r->standardError.find(kPassword), std::string::npos);
        EXPECT_EQ(r->standardOutput.find(kPassword), std::string::npos);
    }
    EXPECT_EQ(Log().find(kPassword), std::string::npos);
}

// A run killed while a large copy is under way: its final path never holds
// a part, and the next run completes and leaves nothing of the killed one.
// The copy is caught in the backup's root, and in a folder the run made,
// which has no final name of its own until its files are written.
TEST_F(RuntimeOnSharePath, ARunKilledDuringACopyLeavesNoPartUnderAFinalName) {
    constexpr std::uint64_t kHuge = 128ull << 20;
    WriteScript(SharePath("PC07\\docs"));
    const std::string served = Served("PC07/docs");
    for (const std::string where : {"huge.bin", "new folder/huge.bin"}) {
        SCOPED_TRACE(where);
        test::WriteDataFile(source_ + "/" + where, kHuge);
        test::ProcessOptions options = test::UnattendedRunOptions(dir_.path(), 300s);
        options.environment["HOME"] = home_;
        test::TempDir output;
        test::StartedProcess child = test::StartProcess(
            {program_ + "/halvora", "/BACKUP", dir_ / "daily.script", "/DAY:ALL"}, options,
            output.path());
        // Killed once a file on the share without its final path holds a good
        // part of it.
        auto deadline = std::chrono::steady_clock::now() + 120s;
        bool caught = false;
        while (!caught && std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            for (const auto& entry : fs::recursive_directory_iterator(served, ec)) {
                std::error_code sizeError;
                std::uintmax_t size = fs::file_size(entry.path(), sizeError);
                caught = caught || (UnderTemporaryName(entry.path().lexically_relative(served)) &&
                                    !sizeError && size >= (8ull << 20) && size < kHuge);
            }
            if (!caught) std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
        ProcessResult killed = test::WaitProcess(child, 60s);
        ASSERT_TRUE(caught) << "the copy was never seen under way: " << killed.standardError;
        EXPECT_EQ(killed.signal, SIGKILL);
        EXPECT_FALSE(test::Exists(served + "/" + where)) << "a part under the final name";
        for (const auto& [path, content] : Files(served)) {
            // The killed run's leftovers are the next run's to remove.
            if (UnderTemporaryName(path)) continue;
            ASSERT_EQ(tree_.count(path), 1u) << path;
            EXPECT_TRUE(content == tree_.at(path)) << path;
        }

        ProcessResult again = Run();
        ASSERT_EQ(again.exitCode, 0) << again.standardError;
        std::map<std::string, std::string> backup = Files(served);
        ASSERT_EQ(backup.count(where), 1u) << NamesAndSizes(backup);
        EXPECT_TRUE(backup[where] == test::ReadFile(source_ + "/" + where));
        backup.erase(where);
        EXPECT_TRUE(backup == tree_) << NamesAndSizes(backup);
        // The next case starts from the tree alone.
        fs::remove(source_ + "/" + where);
        ASSERT_EQ(Run().exitCode, 0);
        fs::remove_all(served);
    }
}

// One site setting for every user of a workstation: each user's own file.
TEST_F(RuntimeOnSharePath, ALoginFileInTheUsersHomeIsNamedWithATilde) {
    share_->AddUser("root", kPassword);
    const std::string file = home_ + "/.config/halvora/share.cred";
    test::WriteFile(file, "username = root\r\npassword = " + std::string(kPassword) + "\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    Install("SHARE_CREDENTIALS=~/.config/halvora/share.cred\r\n");
    WriteScript(SharePath("PC07\\docs"));
    ProcessResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.standardError;
    EXPECT_EQ(Files(Served("PC07/docs")), tree_);
}

// Samba's client brings about a hundred libraries; a run onto a local disk
// must not pay for loading them.
TEST_F(RuntimeOnSharePath, OnlyARunThatReachesAShareLoadsSambasClient) {
    WriteScript(dir_ / "local-backup");
    ProcessResult local = Run({{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", dir_ / "local-ld"}});
    ASSERT_EQ(local.exitCode, 0) << local.standardError;
    std::string localRecord = LoaderRecord("local-ld");
    ASSERT_NE(localRecord.find("libhalvora-runtime-core"), std::string::npos) << localRecord;
    EXPECT_EQ(localRecord.find("libsmbclient"), std::string::npos) << localRecord;

    WriteScript(SharePath("PC07\\docs"));
    ProcessResult share = Run({{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", dir_ / "share-ld"}});
    ASSERT_EQ(share.exitCode, 0) << share.standardError;
    EXPECT_NE(LoaderRecord("share-ld").find("libsmbclient"), std::string::npos);
    EXPECT_EQ(Files(Served("PC07/docs")), tree_);
}

TEST_F(RuntimeOnSharePath, WithoutSambasClientASharePathIsOneClearErrorAndTheRestIsBackedUp) {
    // Where the library lies on this system, found as the runtime finds it.
    void* library = ::dlopen("libsmbclient.so.0", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    link_map* map = nullptr;
    ASSERT_EQ(::dlinfo(library, RTLD_DI_LINKMAP, &map), 0);
    std::string path = fs::canonical(map->l_name);
    WriteJobs({JobLine(source_, SharePath("PC07\\docs"), " /SYNC"),
               JobLine(source_, dir_ / "local-backup")});

    ProcessResult r = RunWithout(path);
    EXPECT_EQ(r.exitCode, 1) << r.standardError;
    EXPECT_EQ(CountOf(r.standardError, "halvora: " + Text("LOGING", "ERROR_SHARE_CLIENT") + " " +
                                           SharePath("PC07\\docs") + " -> " +
                                           SambaShare::ServerName() + "\n"),
              1)
        << r.standardError;
    EXPECT_EQ(CountOf(r.standardError, Text("LOGING", "ERROR_1")), 0) << r.standardError;
    EXPECT_FALSE(fs::exists(Served("PC07")));
    EXPECT_EQ(Files(dir_ / "local-backup"), tree_);
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Takes the routes to the loopback addresses of the test's private network
// away, so the server cannot be reached, until it goes out of scope. (The
// loopback itself stays up: Samba's client ends the process on a computer
// without any network interface.)
class ServerCutOff {
public:
    ServerCutOff() {
        for (const char* route : {"127.0.0.0/8", "127.0.0.1"}) {
            Ip({"route", "del", "local", route, "dev", "lo", "table", "local"});
        }
    }
    // Down and up again, the loopback gets its routes back from the kernel.
    ~ServerCutOff() {
        Ip({"link", "set", "lo", "down"});
        Ip({"link", "set", "lo", "up"});
    }
    ServerCutOff(const ServerCutOff&) = delete;
    ServerCutOff& operator=(const ServerCutOff&) = delete;

private:
    static void Ip(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "/usr/sbin/ip");
        ProcessResult r = test::RunProcess(arguments, {});
        EXPECT_EQ(r.exitCode, 0) << r.standardError;
    }
};

// A job log named by a share path holds what the same run writes to a log on
// a local disk, byte for byte but for the run's date; flag files named by a
// share path are made, checked and removed there as in a local folder.
TEST_F(RuntimeOnSharePath, ALogAndTheFlagFilesOnASharePathAreWrittenThere) {
    const std::string flags = SharePath("flags\\PC07");
    InstallSettings("BACKUP_COUNTER=NONE\r\nBACKUP_FLAG_FILE=" + flags +
                    "\r\nBACKUP_FLAG_CREATE_ALL=TRUE\r\n");
    const std::string destination = SharePath("PC07\\docs");
    WriteJobs({"/S:" + source_ + " /D:" + destination + " /L:" + (dir_ / "logs/PC07.log")});
    ProcessResult local = Run();
    ASSERT_EQ(local.exitCode, 0) << local.standardError;
    fs::remove_all(Served("PC07"));

    WriteJobs({"/S:" + source_ + " /D:" + destination + " /L:" + SharePath("logs\\PC07.log")});
    ProcessResult onShare = Run();
    ASSERT_EQ(onShare.exitCode, 0) << onShare.standardError;
    ASSERT_TRUE(test::Exists(Served("logs/PC07.log")));
    std::vector<std::string> expected = LinesOf(Log());
    std::vector<std::string> written = LinesOf(test::ReadFile(Served("logs/PC07.log")));
    ASSERT_EQ(written.size(), expected.size()) << test::ReadFile(Served("logs/PC07.log"));
    ASSERT_GE(written.size(), 4u + 1 + tree_.size() + 2);
    for (size_t i = 0; i < written.size(); ++i) {
        // Header line 4 carries the date and time of its run.
        if (i == 3) continue;
        EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
    }
    EXPECT_EQ(Entries(Served("flags")), (std::vector<std::string>{"PC07/", "PC07/hv_ok.flag"}));

    // A second run adds its section to the same log, and a run with an
    // error (a job before, with a source the runtime does not read) turns
    // the flag into the error flag.
    WriteJobs({"/S:" + SharePath("elsewhere") + " /D:" + (dir_ / "other"),
               "/S:" + source_ + " /D:" + destination + " /L:" + SharePath("logs\\PC07.log")});
    test::WriteFile(source_ + "/new.txt", "new");
    ProcessResult failed = Run();
    ASSERT_EQ(failed.exitCode, 1) << failed.standardError;
    std::string log = test::ReadFile(Served("logs/PC07.log"));
    EXPECT_EQ(CountOf(log, Text("LOGING", "LOG_MSG_1_A")), 2) << log;
    EXPECT_EQ(CountOf(log, Text("LOGING", "LOG_MSG_3_C")), 1) << log;
    EXPECT_EQ(Entries(Served("flags")),
              (std::vector<std::string>{"PC07/", "PC07/hv_error_file.flag"}));

    // With the stop setting, the flag on the share keeps the next run out.
    InstallSettings("BACKUP_COUNTER=NONE\r\nBACKUP_FLAG_FILE=" + flags +
                    "\r\nBACKUP_FLAG_STOP=TRUE\r\n");
    test::WriteFile(source_ + "/newer.txt", "newer");
    ProcessResult refused = Run();
    EXPECT_EQ(refused.exitCode, 3) << refused.standardError;
    EXPECT_FALSE(test::Exists(Served("PC07/docs/newer.txt")));
    EXPECT_EQ(test::ReadFile(Served("logs/PC07.log")), log);

    // A log on the share that names a folder is skipped with one error.
    fs::remove(Served("flags/PC07/hv_error_file.flag"));
    fs::create_directories(Served("logs/folder.log"));
    WriteJobs({"/S:" + source_ + " /D:" + destination + " /L:" + SharePath("logs\\folder.log")});
    ProcessResult folder = Run();
    EXPECT_EQ(folder.exitCode, 1) << folder.standardError;
    EXPECT_EQ(CountOf(folder.standardError, "halvora: " + Text("LOGING", "ERROR_LOG_FILE") + " " +
                                                SharePath("logs\\folder.log") + "\n"),
              1)
        << folder.standardError;
    EXPECT_TRUE(test::Exists(Served("PC07/docs/newer.txt")));
    EXPECT_TRUE(fs::is_empty(Served("logs/folder.log")));
}

// One workstation counts through its own client of the share, another
// through a mount of it; their runs all start at once, again and again, and
// every count is in exactly once.
TEST_F(RuntimeOnSharePath, TotalsOfANativeAndAMountedWorkstationTogetherAreExact) {
    const std::string mount = share_->Mount("PC08");
    test::WriteFile(Served("total.txt"), "10\r\n4\r\n");
    InstallSettings("BACKUP_COUNTER=" + SharePath("total.txt") + "\r\n");
    const std::string mounted = test::MakeProgramFolder(
        dir_ / "ws-PC08",
        test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + mount + "/total.txt\r\n"));
    const int rounds = 5;
    const int runsPerSide = 5;
    int expected = 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<test::TempDir>> outputs;
        std::vector<test::StartedProcess> children;
        for (int i = 0; i < runsPerSide; ++i) {
            for (bool native : {true, false}) {
                std::string id =
                    (native ? "PC07-" : "PC08-") + std::to_string(round) + "-" + std::to_string(i);
                test::WriteFile(dir_ / ("runs/" + id + "/file.txt"), "run " + id);
                std::string script = dir_ / ("runs/" + id + ".script");
                test::WriteFile(script, "/S:" + (dir_ / ("runs/" + id)) + " /D:" +
                                            (native ? SharePath(id) : mount + "/" + id) + "\r\n");
                test::ProcessOptions options =
                    RunOptions({{"XDG_STATE_HOME", dir_ / (native ? "state-PC07" : "state-PC08")},
                                // A queue of ten at the lock takes longer than a lone run's wait.
                                {"HALVORA_TOTALS_LOCK_WAIT_MS", "120000"}});
                std::vector<std::string> argv = {
                    native ? program_ + "/halvora" : mounted + "/halvora", "/BACKUP", script,
                    "/DAY:ALL"};
                if (!native) argv.insert(argv.begin(), {test::RunAsComputerProgram(), "PC08"});
                outputs.push_back(std::make_unique<test::TempDir>());
                children.push_back(test::StartProcess(argv, options, outputs.back()->path()));
            }
        }
        std::string errors;
        for (size_t c = 0; c < children.size(); ++c) {
            ProcessResult r = test::WaitProcess(children[c], 300s);
            const char* side = c % 2 == 0 ? "native" : "mounted";
            EXPECT_EQ(r.exitCode, 0) << side << ", signal " << r.signal << "\n" << r.standardError;
            EXPECT_EQ(r.standardError.find("broke"), std::string::npos) << r.standardError;
            errors += r.standardError;
        }
        expected += 2 * runsPerSide;
        EXPECT_EQ(Totals(), "10\r\n" + std::to_string(expected) + "\r\n") << errors;
        EXPECT_FALSE(test::Exists(Served("total.txt.lock")));
    }
}

// A lock left on the share by a run that died is judged by the server's
// clock alone: an old one is broken and a fresh one waited for, however far
// this workstation's own clock is off. The figures of a run that could not
// have the lock wait on this computer and go in, once, with the next run.
TEST_F(RuntimeOnSharePath, TheLocksAgeIsTheServersWhateverTheWorkstationsClockSays) {
    test::WriteFile(Served("total.txt"), "10\r\n4\r\n");
    InstallSettings("BACKUP_COUNTER=" + SharePath("total.txt") + "\r\n");
    WriteJobs({"/S:" + source_ + " /D:" + (dir_ / "dst")});
    fs::remove_all(source_);
    const std::string lock = Served("total.txt.lock");
    struct Case {
        long shift;  // seconds this workstation's clock is off
        bool old;    // the lock is ten minutes old by the server's clock
        const char* totals;
    } cases[] = {
        {-3600, true, "10\r\n5\r\n"},
        {3600, false, "10\r\n5\r\n"},
        {3600, true, "10\r\n7\r\n"},
        {-3600, false, "10\r\n7\r\n"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shift) + (c.old ? " s, old lock" : " s, fresh lock"));
        test::WriteFile(source_ + "/run-" + std::to_string(++run) + ".txt", "x");
        fs::remove_all(lock);
        // Held by a workstation that died: another computer, so only the
        // lock's age can free it.
        test::WriteFile(lock + "/holder",
                        "PC03\r\n4242\r\n" + std::to_string(std::time(nullptr)) + "\r\n77\r\n");
        if (c.old) {
            timespec old[2] = {{std::time(nullptr) - 600, 0}, {std::time(nullptr) - 600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (lock + "/holder").c_str(), old, 0), 0);
            ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), old, 0), 0);
        }
        ProcessResult r = RunWith({{"LD_PRELOAD", HALVORA_TEST_CLOCK_SHIFT_LIBRARY},
                                   {"HALVORA_TEST_CLOCK_SHIFT", std::to_string(c.shift)},
                                   {"HALVORA_TOTALS_LOCK_WAIT_MS", "1500"}});
        EXPECT_EQ(Totals(), c.totals) << r.standardError;
        if (c.old) {
            EXPECT_EQ(r.exitCode, 0) << r.standardError;
            EXPECT_NE(r.standardError.find("broke the stale lock"), std::string::npos)
                << r.standardError;
            EXPECT_FALSE(test::Exists(lock));
            EXPECT_EQ(Pending(), "");
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.standardError;
            EXPECT_NE(r.standardError.find("halvora: " + Text("LOGING", "ERROR_COUNTER_LOCK") +
                                           " " + SharePath("total.txt") + "\n"),
                      std::string::npos)
                << r.standardError;
            EXPECT_TRUE(test::Exists(lock + "/holder"));
            EXPECT_NE(Pending(), "");
        }
    }
}

// While the server does not answer, the run's figures wait on this computer;
// the next run that reaches it adds them with its own, and the one after it
// adds nothing again.
TEST_F(RuntimeOnSharePath, FiguresOfARunThatCannotReachTheServerAreAddedOnceLater) {
    test::WriteFile(Served("total.txt"), "10\r\n4\r\n");
    InstallSettings("BACKUP_COUNTER=" + SharePath("total.txt") + "\r\n");
    WriteJobs({"/S:" + source_ + " /D:" + (dir_ / "dst")});
    {
        ServerCutOff cut;
        ProcessResult r = Run();
        EXPECT_EQ(r.exitCode, 1) << r.standardError;
        EXPECT_NE(r.standardError.find("halvora: " + Text("LOGING", "ERROR_COUNTER_LOCK_REFUSED") +
                                       " " + SharePath("total.txt") + "\n"),
                  std::string::npos)
            << r.standardError;
    }
    EXPECT_EQ(Totals(), "10\r\n4\r\n");
    EXPECT_NE(Pending().find(SharePath("total.txt")), std::string::npos) << Pending();

    test::WriteFile(source_ + "/new.txt", "new");
    ProcessResult next = Run();
    ASSERT_EQ(next.exitCode, 0) << next.standardError;
    // 10 + 3.3 MB of the first run rounds to 13; its 4 files and the new one.
    EXPECT_EQ(Totals(), "13\r\n9\r\n") << next.standardError;
    EXPECT_EQ(Pending(), "");
    ProcessResult again = Run();
    ASSERT_EQ(again.exitCode, 0) << again.standardError;
    EXPECT_EQ(Totals(), "13\r\n9\r\n");
}

// A server that stops answering while new files are written eight at a time,
// with the log, the totals and the flags on it too: the job's one error, the
// run's figures kept on this computer, nothing on the share that is not
// whole; the server back, the next run ends the backup and adds both runs'
// figures exactly once.
TEST_F(RuntimeOnSharePath, AServerThatStopsAnsweringMidRunEndsTheRunAndLosesNothing) {
    test::WriteFile(Served("total.txt"), "10\r\n4\r\n");
    const std::string flags = SharePath("flags\\PC07");
    InstallSettings("BACKUP_COUNTER=" + SharePath("total.txt") + "\r\nBACKUP_FLAG_FILE=" + flags +
                    "\r\nBACKUP_FLAG_CREATE_ALL=TRUE\r\n");
    const std::string log = SharePath("logs\\PC07.log");
    WriteJobs({"/S:" + source_ + " /D:" + SharePath("PC07\\docs") + " /L:" + log});
    AddManySmallFiles(3000);
    test::TempDir output;
    test::StartedProcess child = StartUntil(100, output.path());
    SignalServer(SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    ProcessResult lost = test::WaitProcess(child, 300s);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - stopped);
    SignalServer(SIGCONT);
    // For the report on how long a user waits; never a pass or fail.
    RecordProperty("seconds_after_the_server_stopped", std::to_string(took.count()));
    std::printf("the run ended %lld s after the server stopped answering\n",
                static_cast<long long>(took.count()));

    EXPECT_EQ(lost.exitCode, 1) << lost.standardError;
    // The figures kept, the job's error, the totals' error and the list not
    // shown: nothing for each file in flight, nothing for the log or flags.
    EXPECT_EQ(CountOf(lost.standardError, "halvora: "), 4) << lost.standardError;
    EXPECT_EQ(CountOf(lost.standardError, "halvora: " + Text("LOGING", "ERROR_SHARE_LOST_COPY") +
                                              " " + SharePath("PC07\\docs") + " -> " +
                                              SambaShare::ServerName() + "\n"),
              1)
        << lost.standardError;
    EXPECT_NE(lost.standardError.find("halvora: " + Text("LOGING", "ERROR_COUNTER_LOCK_REFUSED") +
                                      " " + SharePath("total.txt") + "\n"),
              std::string::npos)
        << lost.standardError;
    EXPECT_EQ(Totals(), "10\r\n4\r\n");
    ASSERT_NE(Pending().find(SharePath("total.txt")), std::string::npos) << Pending();
    EXPECT_FALSE(test::Exists(Served("flags/PC07/hv_ok.flag")));
    // What reached a final name is whole.
    for (const auto& [path, content] : Files(Served("PC07/docs"))) {
        if (UnderTemporaryName(path)) continue;
        ASSERT_TRUE(test::Exists(source_ + "/" + path)) << path;
        EXPECT_TRUE(content == test::ReadFile(source_ + "/" + path)) << path;
    }
    // The figures the lost run kept: "this run (<bytes> bytes, <files> files)".
    const size_t figures = lost.standardError.find("this run (");
    ASSERT_NE(figures, std::string::npos) << lost.standardError;
    const size_t filesAt = lost.standardError.find(" bytes, ", figures) + 8;
    const long keptFiles = std::stol(lost.standardError.substr(filesAt));

    const size_t logged =
        test::Exists(Served("logs/PC07.log")) ? test::ReadFile(Served("logs/PC07.log")).size() : 0;
    ProcessResult next = Run();
    ASSERT_EQ(next.exitCode, 0) << next.standardError;
    std::map<std::string, std::string> backup = Files(Served("PC07/docs"));
    EXPECT_EQ(backup, Files(source_)) << NamesAndSizes(backup);
    EXPECT_EQ(Pending(), "");
    const std::string nextLog = test::ReadFile(Served("logs/PC07.log")).substr(logged);
    const int copiedNext = CountOf(nextLog, Text("LOGING", "LOG_VALUE_4_A"));
    const std::string totals = Totals();
    EXPECT_EQ(totals.substr(totals.find("\r\n") + 2),
              std::to_string(4 + keptFiles + copiedNext) + "\r\n")
        << "kept " << keptFiles << ", copied next " << copiedNext;
    EXPECT_TRUE(test::Exists(Served("flags/PC07/hv_ok.flag")));
}

// A server that answers late, but within the time-out, is waited for: the
// run completes as if nothing had happened.
TEST_F(RuntimeOnSharePath, AServerThatAnswersLateButWithinTheTimeOutIsWaitedFor) {
    WriteScript(SharePath("PC07\\docs"));
    AddManySmallFiles(1000);
    test::TempDir output;
    test::StartedProcess child = StartUntil(50, output.path());
    SignalServer(SIGSTOP);
    const int atStop = ManyBackedUp();
    std::this_thread::sleep_for(5s);
    SignalServer(SIGCONT);
    ProcessResult r = test::WaitProcess(child, 300s);
    ASSERT_LT(atStop, 1000) << "the server paused too late to tell";
    EXPECT_EQ(r.exitCode, 0) << r.standardError;
    std::map<std::string, std::string> backup = Files(Served("PC07/docs"));
    EXPECT_TRUE(backup == Files(source_)) << NamesAndSizes(backup);
}

// Samba's client replaces the totals file in two steps (deletes it, then
// renames the new one): a run killed between them leaves the totals only in
// its temporary file, which the next run puts back instead of counting from
// nothing; any other temporary file stays out of it.
TEST_F(RuntimeOnSharePath, TotalsLeftOnlyInATemporaryFileArePutBack) {
    InstallSettings("BACKUP_COUNTER=" + SharePath("total.txt") + "\r\n");
    WriteJobs({"/S:" + source_ + " /D:" + (dir_ / "dst")});
    fs::remove_all(source_);
    test::WriteFile(source_ + "/a.txt", "a");
    // What the killed run had added, and the file it was renaming.
    test::WriteFile(Served("total.txt.applied"), "after 12 7\r\nlast PC09-1f2e3d4c\r\n");
    test::WriteFile(Served(".total.txt.0badc0de.tmp"), "12\r\n7\r\n");
    // An older run's temporary file, killed while it was written.
    test::WriteFile(Served(".total.txt.0000beef.tmp"), "9\r\n");
    ProcessResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.standardError;
    EXPECT_EQ(Totals(), "12\r\n8\r\n") << r.standardError;
    EXPECT_NE(r.standardError.find("put back from"), std::string::npos) << r.standardError;
    EXPECT_FALSE(test::Exists(Served(".total.txt.0badc0de.tmp")));

    // Without a record of what the file held, nothing is put back.
    fs::remove(Served("total.txt"));
    fs::remove(Served("total.txt.applied"));
    test::WriteFile(Served(".total.txt.0badc0de.tmp"), "12\r\n8\r\n");
    test::WriteFile(source_ + "/b.txt", "b");
    ProcessResult fresh = Run();
    ASSERT_EQ(fresh.exitCode, 0) << fresh.standardError;
    EXPECT_EQ(Totals(), "0\r\n1\r\n") << fresh.standardError;
}

// Samba's client ends the whole process where no network interface is up;
// the run must go on with its other jobs and say what happened to this one.
TEST_F(RuntimeOnSharePath, WithoutANetworkASharePathIsOneErrorAndTheRestIsBackedUp) {
    WriteJobs({JobLine(source_, SharePath("PC07\\docs"), " /SYNC"),
               JobLine(source_, dir_ / "local-backup")});
    ProcessResult r = RunWithoutNetwork();
    EXPECT_EQ(r.exitCode, 1) << r.standardError;
    EXPECT_EQ(CountOf(r.standardError, "halvora: " + Text("LOGING", "ERROR_SHARE_UNREACHABLE") +
                                           " " + SharePath("PC07\\docs") + " -> " +
                                           SambaShare::ServerName() + "\n"),
              1)
        << r.standardError;
    EXPECT_EQ(r.standardError.find("network interfaces"), std::string::npos) << r.standardError;
    std::map<std::string, std::string> local = Files(dir_ / "local-backup");
    EXPECT_TRUE(local == tree_) << NamesAndSizes(local);
    EXPECT_NE(Log().find(dir_ / "local-backup"), std::string::npos) << Log();
}

}  // namespace
}  // namespace halvora
