// Destinations that ignore case: an SMB share, a casefolded ext4 folder. There
// `Report.doc` and `report.doc` are one file, so the engine must match names
// as the destination does, follow a source renamed in case only, and never
// let two source names that are one there overwrite each other's backup. A
// destination that keeps case apart behaves as it always did.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/case_fold.h"
#include "runtime/core/case_probe.h"
#include "runtime/core/posix_destination.h"
#include "tests/runtime/engine_test_support.h"
#include "tests/support/process.h"
#include "tests/support/samba_share.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TreeContent;
using test::WriteFile;

TEST(CaseFoldTest, NamesFoldAsAShareComparesThem) {
    struct Case {
        const char* name;
        const char* folded;
    } cases[] = {
        {"Report.DOC", "report.doc"},
        {"report.doc", "report.doc"},
        {"\xC3\x84rger \xC3\x9C"
         "BER.txt",
         "\xC3\xA4rger \xC3\xBC"
         "ber.txt"},  // Ärger ÜBER
        {"\xC5\x81\xC3\x93"
         "D\xC5\xB9",
         "\xC5\x82\xC3\xB3"
         "d\xC5\xBA"},  // ŁÓDŹ
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"},
        {"\xCF\x82", "\xCF\x83"},                  // final sigma
        {"\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6"},  // ЁЖ
        {"\xC5\xB8", "\xC3\xBF"},                  // Ÿ
        {"Stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e"},                                               // ß stays one letter
        {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                    // full-width A
        {"\xF0\x9F\x93\x84 Plan", "\xF0\x9F\x93\x84 plan"},  // a four-byte character
        // Not UTF-8 (a Latin-1 "Ä", a cut sequence, an overlong "A"): only
        // the ASCII letters fold, every byte stays.
        {"\xC4rger.TXT", "\xC4rger.txt"},
        {"AB\xC3", "ab\xC3"},
        {"\xC1\x81Z", "\xC1\x81z"},
        {"\xED\xA0\x80X", "\xED\xA0\x80x"},  // a surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldCase(c.name), c.folded) << c.name;
    }
    EXPECT_NE(FoldCase("\xC3\xA9"), FoldCase("e"));  // é is not e
    EXPECT_NE(FoldCase("\xC3\x84"), FoldCase("\xC4"));
}

// One backup run of src into dst; what it reported.
struct RunResult {
    std::string errors;  // "KEY path | other" relative to the source, sorted
    std::uint64_t copied = 0;
};

RunResult RunOnce(const std::string& src, const std::string& dst, bool sync) {
    test::EngineRun engine;
    engine.AddJob(src, dst).SyncMode = sync;
    engine.Run();
    std::vector<std::string> lines;
    std::vector<std::string> keys = engine.ErrorKeys();
    auto relative = [&](std::string path) {
        return path.starts_with(src + "/") ? path.substr(src.size() + 1) : path;
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        lines.push_back(keys[i] + " " + relative(engine.run.ErrorList[i].Path) + " | " +
                        relative(engine.run.ErrorList[i].OtherPath));
    }
    std::sort(lines.begin(), lines.end());
    RunResult result;
    for (const std::string& line : lines) result.errors += line + "\n";
    result.copied = engine.run.CopiedFiles;
    return result;
}

std::string TreeText(const std::string& folder) {
    std::string text;
    for (const auto& [path, content] : TreeContent(folder)) text += path + "=" + content + "; ";
    return text;
}

// What changes at the source between a first backup and the one checked.
struct CaseScenario {
    const char* what;
    std::vector<std::pair<std::string, std::string>> first;  // the source of the first run
    std::function<void(const std::string& src)> change;
    bool sync;
    std::string tree;    // what the destination holds after the second run
    std::string errors;  // of the second run (and of a third, unchanged one)
    std::uint64_t copied;
};

void Rename(const std::string& src, const char* from, const char* to) {
    fs::rename(src + "/" + from, src + "/" + to);
}

std::vector<CaseScenario> FoldingScenarios() {
    const std::string clash = "ERROR_CASE_CLASH A.txt | a.txt\nERROR_CASE_CLASH a.txt | A.txt\n";
    const std::string folderClash = "ERROR_CASE_CLASH Docs | docs\nERROR_CASE_CLASH docs | Docs\n";
    std::vector<CaseScenario> scenarios;
    for (bool sync : {false, true}) {
        scenarios.push_back(
            {"a file renamed in case only",
             {{"Report.doc", "report"}, {"other.txt", "o"}},
             [](const std::string& src) { Rename(src, "Report.doc", "report.doc"); },
             sync,
             "other.txt=o; report.doc=report; ",
             "",
             0});
        scenarios.push_back({"a folder renamed in case only",
                             {{"Docs/x.txt", "x"}, {"Docs/Sub/y.txt", "y"}},
                             [](const std::string& src) { Rename(src, "Docs", "docs"); },
                             sync,
                             "docs/Sub/y.txt=y; docs/x.txt=x; ",
                             "",
                             0});
        scenarios.push_back({"a second name that is one with a backed-up one",
                             {{"a.txt", "old a"}, {"other.txt", "o"}},
                             [](const std::string& src) {
                                 WriteFile(src + "/A.txt", "new A");
                                 WriteFile(src + "/a.txt", "newer a");
                             },
                             sync,
                             "a.txt=old a; other.txt=o; ",
                             clash,
                             0});
        scenarios.push_back({"two new names that are one",
                             {{"other.txt", "o"}},
                             [](const std::string& src) {
                                 WriteFile(src + "/a.txt", "a");
                                 WriteFile(src + "/A.txt", "A");
                             },
                             sync,
                             "other.txt=o; ",
                             clash,
                             0});
        // Ärger.txt and ärger.txt: the share folds more than ASCII.
        scenarios.push_back({"two new names that are one beyond ASCII",
                             {{"other.txt", "o"}},
                             [](const std::string& src) {
                                 WriteFile(src + "/\xC3\x84rger.txt", "A");
                                 WriteFile(src + "/\xC3\xA4rger.txt", "a");
                             },
                             sync,
                             "other.txt=o; ",
                             "ERROR_CASE_CLASH \xC3\x84rger.txt | \xC3\xA4rger.txt\n"
                             "ERROR_CASE_CLASH \xC3\xA4rger.txt | \xC3\x84rger.txt\n",
                             0});
        scenarios.push_back({"a second folder that is one with a backed-up one",
                             {{"Docs/x.txt", "x"}},
                             [](const std::string& src) { WriteFile(src + "/docs/y.txt", "y"); },
                             sync,
                             "Docs/x.txt=x; ",
                             folderClash,
                             0});
    }
    return scenarios;
}

// Runs every scenario with destinations made by `destination(i)` and
// returns, per scenario, what differs from its expectation (empty: all
// held). `served(i)` is where what the destination stored is read.
std::string RunScenarios(const std::string& work, const std::vector<CaseScenario>& scenarios,
                         const std::function<std::string(size_t)>& destination,
                         const std::function<std::string(size_t)>& served) {
    std::string failures;
    for (size_t i = 0; i < scenarios.size(); ++i) {
        const CaseScenario& s = scenarios[i];
        const std::string label = std::string(s.what) + (s.sync ? " (/SYNC)" : "") + ": ";
        const std::string src = work + "/src-" + std::to_string(i);
        const std::string dst = destination(i);
        for (const auto& [path, content] : s.first) WriteFile(src + "/" + path, content);
        RunResult first = RunOnce(src, dst, s.sync);
        if (!first.errors.empty()) failures += label + "first run: " + first.errors;
        s.change(src);
        for (int run = 2; run <= 3; ++run) {
            RunResult result = RunOnce(src, dst, s.sync);
            std::string tree = TreeText(served(i));
            const std::string which = label + "run " + std::to_string(run) + ": ";
            if (tree != s.tree) failures += which + "tree " + tree + "\n";
            if (result.errors != s.errors) failures += which + "errors\n" + result.errors;
            // The third run finds nothing changed.
            if (result.copied != s.copied) {
                failures += which + "copied " + std::to_string(result.copied) + "\n";
            }
        }
    }
    return failures;
}

class CaseFoldingTest : public test::TreeTest {};

TEST_F(CaseFoldingTest, ACaseSensitiveDestinationKeepsBothSpellings) {
    // A plain tmpfs: names that differ in case are two files, each backed
    // up; one renamed in case only is a new file and, with /SYNC, the old
    // spelling an orphan.
    fs::create_directories(dst_);
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::PrivateMounts()) return std::string("SKIP private mounts");
        if (::mount("tmpfs", dst_.c_str(), "tmpfs", 0, "size=4m") != 0) {
            return std::string("SKIP mount");
        }
        std::string out;
        PosixDestination local;
        int fd = ::open(dst_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        out += ProbeFoldsCase(local, fd) ? "folds | " : "keeps case | ";
        ::close(fd);
        out += TreeText(dst_) + "| ";
        WriteFile(src_ + "/a.txt", "a");
        WriteFile(src_ + "/A.txt", "A");
        WriteFile(src_ + "/Docs/x.txt", "x");
        WriteFile(src_ + "/docs/y.txt", "y");
        WriteFile(src_ + "/Report.doc", "r");
        RunResult first = RunOnce(src_, dst_, true);
        out += first.errors + "copied " + std::to_string(first.copied) + " | ";
        Rename(src_, "Report.doc", "report.doc");
        RunResult second = RunOnce(src_, dst_, true);
        out += second.errors + "copied " + std::to_string(second.copied) + " | ";
        return out + TreeText(dst_);
    });
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result,
              "keeps case | | copied 5 | copied 1 | A.txt=A; Docs/x.txt=x; a.txt=a; "
              "docs/y.txt=y; report.doc=r; ");
}

TEST_F(CaseFoldingTest, AReadOnlyFolderIsAskedByItsKindAndTheJobGoesOn) {
    // A read-only folder takes no probe file: its kind answers (a tmpfs
    // keeps case apart), and a job with nothing new to copy there, /SYNC or
    // not, does not fail for the question.
    WriteFile(src_ + "/a.txt", "a");
    fs::create_directories(dst_);
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::PrivateMounts()) return std::string("SKIP private mounts");
        if (::mount("tmpfs", dst_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return std::string("SKIP mount");
        }
        RunResult first = RunOnce(src_, dst_, false);
        if (::mount(nullptr, dst_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("SKIP read-only remount");
        }
        PosixDestination local;
        int fd = ::open(dst_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::string out = ProbeFoldsCase(local, fd) ? "folds" : "keeps case";
        ::close(fd);
        RunResult second = RunOnce(src_, dst_, true);
        return out + " | " + first.errors + second.errors + "copied " +
               std::to_string(first.copied) + "," + std::to_string(second.copied) + " | " +
               TreeText(dst_);
    });
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "keeps case | copied 1,0 | a.txt=a; ");
}

TEST_F(CaseFoldingTest, ACasefoldedExt4FolderMatchesNamesAsItDoes) {
    std::string image = dir_ / "casefold.img";
    if (!test::RunQuietly({"mkfs.ext4", "-q", "-F", "-O", "casefold", image, "16M"})) {
        GTEST_SKIP() << "mkfs.ext4 cannot make a casefold file system here";
    }
    if (!fs::exists("/sys/fs/ext4/features/casefold")) {
        GTEST_SKIP() << "this kernel's ext4 has no casefold (built without CONFIG_UNICODE)";
    }
    std::string mounted = dir_ / "mnt";
    fs::create_directories(mounted);
    const std::vector<CaseScenario> scenarios = FoldingScenarios();
    std::optional<std::string> result = test::RunInChild(
        [&] {
            if (!test::PrivateMounts()) return std::string("SKIP private mounts");
            if (!test::RunQuietly({"mount", "-o", "loop", image, mounted})) {
                return std::string("SKIP loop mount");
            }
            // Folders made in a casefolded folder are casefolded too.
            fs::create_directories(mounted + "/cf");
            if (!test::RunQuietly({"chattr", "+F", mounted + "/cf"})) {
                return std::string("SKIP chattr +F");
            }
            PosixDestination local;
            int fd = ::open((mounted + "/cf").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            bool folds = ProbeFoldsCase(local, fd);
            ::close(fd);
            if (!folds) return std::string("the probe did not see the folder fold case");
            auto dest = [&](size_t i) { return mounted + "/cf/dst-" + std::to_string(i); };
            std::string failures = RunScenarios(dir_.path(), scenarios, dest, dest);
            ::umount2(mounted.c_str(), MNT_DETACH);
            return failures;
        },
        std::chrono::seconds(240));
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "");
}

TEST_F(CaseFoldingTest, TheSambaShareMatchesNamesAsItDoes) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::vector<CaseScenario> scenarios = FoldingScenarios();
    std::optional<std::string> result = test::RunInChild(
        [&] {
            std::string failures;
            test::SambaShare share(dir_ / "smb");
            const std::string mount = share.Mount("PC01");
            PosixDestination local;
            int fd = ::open(mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            bool folds = ProbeFoldsCase(local, fd);
            ::close(fd);
            if (!folds) return std::string("the probe did not see the share fold case");
            failures += RunScenarios(
                dir_.path(), scenarios,
                [&](size_t i) { return mount + "/dst-" + std::to_string(i); },
                [&](size_t i) { return share.servedFolder() + "/dst-" + std::to_string(i); });
            // The probe left nothing on the share.
            for (const auto& entry : fs::directory_iterator(share.servedFolder())) {
                std::string name = entry.path().filename().string();
                if (name.starts_with(".hv~")) failures += "left behind: " + name + "\n";
            }
            return failures;
        },
        std::chrono::seconds(400));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "");
}

}  // namespace
}  // namespace halvora
