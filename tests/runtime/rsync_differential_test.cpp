// The engine against rsync -a --force (and with --delete for /SYNC jobs) on
// seeded random trees, with random changes between runs: after every run
// the backup holds exactly the files rsync's copy holds, byte for byte.
//
// HALVORA_DIFF_SEEDS=N runs N seeds (default 2), from HALVORA_DIFF_FIRST_SEED.
//
// Documented differences, left out of the comparison or of the changes made:
// - Folders: the engine makes a destination folder only to put a file in it
//   (empty source folders are not reproduced), so only files are compared,
//   and every folder the changes make holds a file every filter selects:
//   one holding none would replace a file's backup in rsync's copy only.
//   Where later changes leave such a folder without one (its file deleted),
//   the engine keeps the backup of the file whose name the folder took, as
//   it never deletes a backup to make an empty folder; that file is not
//   compared.
// - Permission bits and dates: the engine gives copies the source's bits
//   (never more readable) and the DOS two-second date; rsync -a keeps exact
//   values. Only content is compared; every change gets a date of its own
//   two-second step, as a real edit would.
// - Filters: rsync is given the tree as the filter selects it.
// - Links and special files are left out: the engine copies a link to a
//   file as the file and skips the rest, rsync -a copies links as links.
// - A source root that the changes left empty: a /SYNC job keeps the whole
//   backup and says so (an unplugged disk looks the same), where rsync
//   --delete empties it. That round is checked for the error and an
//   untouched backup instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "common/core/temporary_name.h"
#include "runtime/core/file_filter.h"
#include "tests/runtime/engine_test_support.h"
#include "tests/support/process.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;

// Names that have tripped up file tools: blanks, a leading dash, control
// characters, bytes that are not UTF-8, the longest name a folder takes.
std::vector<std::string> NamePool() {
    return {"a.doc",
            "B.DOC",
            "report.docx",
            "photo.jpg",
            "x.jpg.doc",
            "-dash.doc",
            "--help",
            "sp ace.doc",
            "nl\nname.doc",
            "cr\rname.jpg",
            "\xff\xfe.doc",
            "caf\xc3\xa9.txt",
            ".hidden",
            "noext",
            "trail.",
            "d",
            "Docs",
            "y.do",
            std::string(251, 'n').append(".doc"),
            std::string(255, 'm')};
}

struct Mode {
    bool sync;
    std::int32_t filterKind;
    const char* filterList;
};

class RandomTrees {
public:
    explicit RandomTrees(std::uint32_t seed) : rng_(seed) {}

    void Make(const std::string& root, int depth = 0) {
        fs::create_directories(root);
        int entries = Pick(5) + 1;
        for (int i = 0; i < entries; ++i) {
            std::string path = root + "/" + FreeName(root);
            if (depth < 3 && Pick(10) < 3) {
                Make(path, depth + 1);
            } else {
                Write(path);
            }
        }
    }

    void Change(const std::string& root) {
        ++round_;
        int changes = Pick(4) + 1;
        for (int i = 0; i < changes; ++i) {
            std::vector<fs::path> entries;
            for (const auto& e : fs::recursive_directory_iterator(root))
                entries.push_back(e.path());
            std::vector<std::string> folders = {root};
            for (const fs::path& p : entries) {
                if (fs::is_directory(p)) folders.push_back(p.string());
            }
            if (entries.empty()) {
                Write(root + "/" + FreeName(root));
                continue;
            }
            const fs::path& target =
                entries[static_cast<size_t>(Pick(static_cast<int>(entries.size())))];
            const std::string& folder =
                folders[static_cast<size_t>(Pick(static_cast<int>(folders.size())))];
            switch (Pick(6)) {
                case 0:  // an edit
                    if (fs::is_regular_file(target)) Write(target.string());
                    break;
                case 1:  // a deletion
                    fs::remove_all(target);
                    break;
                case 2:  // a new file
                    Write(folder + "/" + FreeName(folder));
                    break;
                case 3: {  // a new folder
                    std::string made = folder + "/" + FreeName(folder);
                    Make(made, 2);
                    Write(made + "/kept.doc");
                    break;
                }
                case 4:  // a file that becomes a folder
                    if (fs::is_regular_file(target)) {
                        fs::remove(target);
                        Make(target.string(), 2);
                        // Something every filter here selects: the engine makes
                        // a folder only to put a file in it.
                        Write(target.string() + "/kept.doc");
                    }
                    break;
                default:  // a folder that becomes a file
                    if (fs::is_directory(target)) {
                        fs::remove_all(target);
                        Write(target.string());
                    }
                    break;
            }
        }
    }

private:
    int Pick(int below) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(below)); }
    std::string FreeName(const std::string& folder) {
        std::vector<std::string> pool = NamePool();
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::string name = pool[static_cast<size_t>(Pick(static_cast<int>(pool.size())))];
            if (attempt > 20) name = std::to_string(rng_()) + name.substr(0, 40);
            if (!fs::exists(fs::symlink_status(folder + "/" + name))) return name;
        }
        return "n" + std::to_string(rng_());
    }
    void Write(const std::string& path) {
        std::string content(static_cast<size_t>(Pick(3000)), 'a');
        for (char& c : content) c = static_cast<char>('a' + Pick(26));
        test::WriteFile(path, content);
        // Each round's edits in a two-second step of their own.
        test::SetModified(path, 1600000000 + 10 * round_);
    }

    std::mt19937 rng_;
    int round_ = 0;
};

// The files below a root by relative path and content; temporary files too,
// so a leftover shows.
std::map<std::string, std::string> Files(const std::string& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = test::ReadFile(e.path());
    }
    return files;
}

// The source as the filter selects it, dates kept, for rsync.
void SelectedView(const std::string& from, const std::string& to, const Mode& mode) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        fs::path target = fs::path(to) / fs::relative(e.path(), from);
        if (e.is_directory()) {
            fs::create_directories(target);
        } else if (e.is_regular_file() &&
                   FileSelected(mode.filterKind, mode.filterList, e.path().filename().string())) {
            fs::copy_file(e.path(), target);
            fs::last_write_time(target, fs::last_write_time(e.path()));
        }
    }
}

// Whether a folder holds, at any depth, a file the job's filter selects.
bool HoldsSelectedFile(const fs::path& folder, const Mode& mode) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file() &&
            FileSelected(mode.filterKind, mode.filterList, e.path().filename().string())) {
            return true;
        }
    }
    return false;
}

std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (out.size() > 80) {
        out.resize(80);
        out.append("...");
    }
    return out;
}

class RsyncDifferentialTest : public test::TreeTest {};

TEST_F(RsyncDifferentialTest, TheBackupHoldsWhatRsyncsCopyHolds) {
    if (!test::RunQuietly({"rsync", "--version"})) GTEST_SKIP() << "no rsync";
    const char* seedsText = std::getenv("HALVORA_DIFF_SEEDS");
    const char* firstText = std::getenv("HALVORA_DIFF_FIRST_SEED");
    const std::uint32_t seeds =
        seedsText != nullptr ? static_cast<std::uint32_t>(std::atoi(seedsText)) : 2;
    const std::uint32_t first =
        firstText != nullptr ? static_cast<std::uint32_t>(std::atoi(firstText)) : 1;
    const Mode modes[] = {
        {false, kAllFiles, ""},     {true, kAllFiles, ""},          {false, kOnlyListed, "doc"},
        {true, kOnlyListed, "doc"}, {true, kSkipListed, "jpg,txt"}, {false, kSkipListed, "jpg,txt"},
    };
    const std::string ours = dir_ / "ours";
    const std::string theirs = dir_ / "theirs";
    const std::string view = dir_ / "view";
    for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (mode.sync ? " /SYNC" : "") + " filter " +
                         std::to_string(mode.filterKind) + ":" + mode.filterList);
            for (const std::string& folder : {src_, ours, theirs}) fs::remove_all(folder);
            RandomTrees trees(seed);
            trees.Make(src_);
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                if (round > 0) trees.Change(src_);
                test::EngineRun engine;
                // Flushing the disk is not what is compared here, and costs most.
                engine.thread->SetSyncAtJobEnd(false);
                TJob& job = engine.AddJob(src_, ours);
                job.SyncMode = mode.sync;
                job.FilterKind = mode.filterKind;
                job.FilterList = mode.filterList;
                if (mode.sync && fs::is_empty(src_) && fs::exists(ours) && !fs::is_empty(ours)) {
                    std::map<std::string, std::string> before = Files(ours);
                    engine.Run();
                    EXPECT_EQ(engine.ErrorKeys(), std::vector<std::string>{"ERROR_10"})
                        << engine.Describe();
                    EXPECT_TRUE(Files(ours) == before) << "an empty source emptied the backup";
                    if (::testing::Test::HasFailure()) return;
                    continue;
                }
                engine.Run();
                ASSERT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();

                SelectedView(src_, view, mode);
                // --force: a folder whose name became a file goes without
                // --delete too, as the engine does it.
                std::vector<std::string> rsync = {"rsync", "-a", "--force"};
                if (mode.sync) rsync.push_back("--delete");
                rsync.push_back(view + "/");
                rsync.push_back(theirs + "/");
                ASSERT_TRUE(test::RunQuietly(rsync));

                std::map<std::string, std::string> mine = Files(ours);
                std::map<std::string, std::string> expected = Files(theirs);
                for (const auto& [path, content] : mine) {
                    auto it = expected.find(path);
                    const fs::path now = fs::path(src_) / path;
                    if (it == expected.end() && fs::is_directory(now) &&
                        !HoldsSelectedFile(now, mode)) {
                        continue;
                    }
                    EXPECT_TRUE(it != expected.end() && it->second == content)
                        << "only in ours or different: " << Printable(path);
                    EXPECT_FALSE(IsTemporaryName(fs::path(path).filename().string()))
                        << Printable(path);
                }
                for (const auto& [path, content] : expected) {
                    EXPECT_TRUE(mine.count(path) == 1) << "missing in ours: " << Printable(path);
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace halvora
