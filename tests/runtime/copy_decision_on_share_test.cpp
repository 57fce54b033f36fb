// The copy decision on a share reached through the share client: each
// backup folder is listed once, and that listing tells which files are
// unchanged, without a request per file. What the destination is asked is
// counted by a wrapper around the run's real destination.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "runtime/core/run_destination.h"
#include "tests/runtime/engine_test_support.h"
#include "tests/support/samba_share.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::WriteFile;

struct Requests {
    int looks = 0;
    int handleLooks = 0;  // looks at what an open handle is
    int listings = 0;
    int folderLooks = 0;  // folders opened by looking at them
    int openFolders = 0;  // opened and not closed yet
};

// Hands every operation to the real destination, counting looks at single
// names, listings of folders, and folders left open.
class CountingDestination final : public Destination {
public:
    CountingDestination(std::unique_ptr<Destination> real, Requests& requests)
        : real_(std::move(real)), requests_(requests) {}

    int OpenRoot(const std::string& path, bool create, mode_t mode, bool& created) override {
        return Opened(real_->OpenRoot(path, create, mode, created));
    }
    int OpenFolder(int parent, const char* name) override {
        ++requests_.folderLooks;
        return Opened(real_->OpenFolder(parent, name));
    }
    int OpenFolderLooked(int parent, const char* name, struct stat& st) override {
        ++requests_.folderLooks;
        return Opened(real_->OpenFolderLooked(parent, name, st));
    }
    int OpenListedFolder(int parent, const char* name, struct stat& st) override {
        return Opened(real_->OpenListedFolder(parent, name, st));
    }
    int MakeFolder(int parent, const char* name, mode_t mode) override {
        return Opened(real_->MakeFolder(parent, name, mode));
    }
    bool List(int folder, std::vector<std::string>& names) override {
        ++requests_.listings;
        return real_->List(folder, names);
    }
    bool ListLooked(int folder, std::vector<ListedName>& entries) override {
        ++requests_.listings;
        return real_->ListLooked(folder, entries);
    }
    bool ListLookedWithoutIds(int folder, std::vector<ListedName>& entries) override {
        ++requests_.listings;
        return real_->ListLookedWithoutIds(folder, entries);
    }
    bool ListingTellsKinds(int folder) override { return real_->ListingTellsKinds(folder); }
    bool Look(int folder, const char* name, struct stat& st) override {
        ++requests_.looks;
        return real_->Look(folder, name, st);
    }
    bool Remove(int folder, const char* name) override { return real_->Remove(folder, name); }
    bool RemoveFolder(int folder, const char* name) override {
        return real_->RemoveFolder(folder, name);
    }
    bool CanRead(int folder, const char* name) override { return real_->CanRead(folder, name); }
    std::optional<std::uint64_t> MountAt(int folder, const char* name) override {
        return real_->MountAt(folder, name);
    }
    bool StoppedAnswering(int handle, int error) override {
        return real_->StoppedAnswering(handle, error);
    }
    bool Rename(int folder, const char* from, const char* to) override {
        return real_->Rename(folder, from, to);
    }
    bool MoveInto(int from, const char* name, int to) override {
        return real_->MoveInto(from, name, to);
    }
    bool Flush(int folder) override { return real_->Flush(folder); }
    DatePlace DatePlaceIn(int folder) override { return real_->DatePlaceIn(folder); }
    bool ClosedWhenCloseReturns(int folder) override {
        return real_->ClosedWhenCloseReturns(folder);
    }
    bool FoldsCaseByKind(int folder) override { return real_->FoldsCaseByKind(folder); }
    bool SetTimesAt(int folder, const char* name, const timespec times[2]) override {
        return real_->SetTimesAt(folder, name, times);
    }
    bool SetModeAt(int folder, const char* name, mode_t mode) override {
        return real_->SetModeAt(folder, name, mode);
    }
    void CloseFolder(int folder) override {
        if (folder >= 0) --requests_.openFolders;
        real_->CloseFolder(folder);
    }
    int CreateUnnamed(int folder, mode_t mode) override {
        return real_->CreateUnnamed(folder, mode);
    }
    int NameUnnamed(int file, int folder, const char* name) override {
        return real_->NameUnnamed(file, folder, name);
    }
    int CreateFile(int folder, const char* name, mode_t mode) override {
        return real_->CreateFile(folder, name, mode);
    }
    ssize_t CopyIn(int source, int file, size_t size) override {
        return real_->CopyIn(source, file, size);
    }
    size_t Write(int file, const char* data, size_t size) override {
        return real_->Write(file, data, size);
    }
    bool Seek(int file, off_t offset) override { return real_->Seek(file, offset); }
    bool SetSize(int file, off_t size) override { return real_->SetSize(file, size); }
    bool SetTimes(int file, const timespec times[2]) override {
        return real_->SetTimes(file, times);
    }
    bool SetMode(int handle, mode_t mode) override { return real_->SetMode(handle, mode); }
    bool LookAt(int handle, struct stat& st) override {
        ++requests_.handleLooks;
        return real_->LookAt(handle, st);
    }
    bool Close(int file) override { return real_->Close(file); }
    int OpenToRead(int folder, const char* name) override {
        return real_->OpenToRead(folder, name);
    }
    ssize_t Read(int file, char* data, size_t size) override {
        return real_->Read(file, data, size);
    }
    int OpenToAppend(int folder, const char* name, mode_t mode) override {
        return real_->OpenToAppend(folder, name, mode);
    }

private:
    int Opened(int folder) {
        if (folder >= 0) ++requests_.openFolders;
        return folder;
    }

    std::unique_ptr<Destination> real_;
    Requests& requests_;
};

class CopyDecisionOnShareTest : public test::TreeTest {};

TEST_F(CopyDecisionOnShareTest, EachBackupFolderIsListedOnceAndUnchangedFilesAskNothingMore) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    std::optional<std::string> result = test::RunInChild(
        [&] {
            test::SambaShare share(dir_ / "smb");
            // libsmbclient reads its configuration from HOME once per process.
            ::setenv("HOME", share.ClientHome("PC07").c_str(), 1);
            const std::string destination = "\\\\" + test::SambaShare::ServerName() + "\\" +
                                            test::SambaShare::ShareName() + "\\PC07";
            for (int i = 0; i < 20; ++i) {
                WriteFile(src_ + "/note-" + std::to_string(i) + ".txt", "note");
                WriteFile(src_ + "/Letters/letter-" + std::to_string(i) + ".txt", "letter");
            }
            {
                test::EngineRun first;
                first.AddJob(src_, destination);
                first.Run();
                if (!first.run.ErrorList.empty()) return "first run: " + first.Describe();
            }
            // One file grew, one is new, one backup was removed behind the
            // run's back: the listing cannot tell of the last two.
            WriteFile(src_ + "/note-3.txt", "a longer note");
            WriteFile(src_ + "/Letters/new.txt", "new");
            fs::remove(share.servedFolder() + "/PC07/Letters/letter-7.txt");
            Requests requests;
            test::EngineRun second;
            second.AddJob(src_, destination);
            second.InstallHooks().UseDestination(std::make_unique<CountingDestination>(
                std::make_unique<RunDestination>(std::string()), requests));
            second.Run();
            const std::string backup = share.servedFolder() + "/PC07/";
            return test::ErrorsText(second) + ", looks " + std::to_string(requests.looks) +
                   ", handle looks " + std::to_string(requests.handleLooks) + ", listings " +
                   std::to_string(requests.listings) + ", folder looks " +
                   std::to_string(requests.folderLooks) + ", open folders " +
                   std::to_string(requests.openFolders) + " | " +
                   test::ReadFile(backup + "note-3.txt") + ", " +
                   test::ReadFile(backup + "Letters/letter-7.txt") + ", " +
                   test::ReadFile(backup + "Letters/new.txt");
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(result);
    // Of 41 files, only the two names the listing missed are looked at one
    // by one; the rest are the probe of the share's case rules and each
    // copy's date read back.
    // A folder is looked at once to be opened, and what the look told
    // serves the walk: the root alone is looked at again, once to be
    // opened and once as the job's root. A folder its parent's listing
    // showed a moment ago is opened on its word, without a look.
    // Every folder handle of the share is given back: a tree of many folders
    // does not pile them up in the share client.
    EXPECT_EQ(*result,
              "files 3, looks 6, handle looks 1, listings 2, folder looks 0, open folders 0 | "
              "a longer note, letter, new");
}

}  // namespace
}  // namespace halvora
