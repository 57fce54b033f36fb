#pragma once
// The destination of a run: each job's root goes to the local file system or,
// for a share path (\\server\share, smb://), to the run's one client of the
// share; every later operation follows the handle it is given. A share path
// never reaches the local file system, not even when it is malformed or its
// share cannot be used, so it can never become a folder of that odd name in
// the working folder.

#include <memory>
#include <string>

#include "runtime/core/destination.h"
#include "runtime/core/posix_destination.h"
#include "runtime/core/smb_destination.h"

namespace halvora {

class RunDestination final : public Destination {
public:
    // `credentialsFile`: the settings' SHARE_CREDENTIALS, empty for none.
    // Servers found not answering are shared with the other clients of
    // `outages`.
    explicit RunDestination(std::string credentialsFile,
                            std::shared_ptr<ShareOutages> outages = ShareOutages::Current());

    // Why the last root on a share could not be opened at all, with the
    // LOGING key that says so, or null; and the server it names.
    const char* RootFaultKey() const;
    const std::string& RootFaultServer() const { return faultServer_; }

    int OpenRoot(const std::string& path, bool create, mode_t mode, bool& created) override;
    int OpenFolder(int parent, const char* name) override;
    int OpenFolderLooked(int parent, const char* name, struct stat& st) override;
    int OpenListedFolder(int parent, const char* name, struct stat& st) override;
    int MakeFolder(int parent, const char* name, mode_t mode) override;
    bool List(int folder, std::vector<std::string>& names) override;
    bool ListLooked(int folder, std::vector<ListedName>& entries) override;
    bool ListLookedWithoutIds(int folder, std::vector<ListedName>& entries) override;
    bool ListingTellsKinds(int folder) override;
    bool Look(int folder, const char* name, struct stat& st) override;
    bool Remove(int folder, const char* name) override;
    bool RemoveFolder(int folder, const char* name) override;
    bool CanRead(int folder, const char* name) override;
    std::optional<std::uint64_t> MountAt(int folder, const char* name) override;
    bool StoppedAnswering(int handle, int error) override;
    bool Rename(int folder, const char* from, const char* to) override;
    bool MoveInto(int from, const char* name, int to) override;
    bool Flush(int folder) override;
    DatePlace DatePlaceIn(int folder) override;
    bool ClosedWhenCloseReturns(int folder) override;
    bool FoldsCaseByKind(int folder) override;
    bool SetTimesAt(int folder, const char* name, const timespec times[2]) override;
    void CloseFolder(int folder) override;

    int CreateUnnamed(int folder, mode_t mode) override;
    int NameUnnamed(int file, int folder, const char* name) override;
    int CreateFile(int folder, const char* name, mode_t mode) override;
    ssize_t CopyIn(int source, int file, size_t size) override;
    size_t Write(int file, const char* data, size_t size) override;
    bool Seek(int file, off_t offset) override;
    bool SetSize(int file, off_t size) override;
    bool SetTimes(int file, const timespec times[2]) override;
    bool SetMode(int handle, mode_t mode) override;
    bool SetModeAt(int folder, const char* name, mode_t mode) override;
    bool LookAt(int handle, struct stat& st) override;
    bool Close(int file) override;
    std::unique_ptr<Destination> NewClient(int folder) override;
    std::string FolderAddress(int folder) override;

    int OpenToRead(int folder, const char* name) override;
    ssize_t Read(int file, char* data, size_t size) override;
    int OpenToAppend(int folder, const char* name, mode_t mode) override;

private:
    // The side that owns the handle.
    Destination& For(int handle);
    // The share client, made at the first share path; null (with the fault
    // set) when the credentials file is refused.
    SmbDestination* Share();

    PosixDestination local_;
    std::string credentialsFile_;
    std::shared_ptr<ShareOutages> outages_;
    std::unique_ptr<SmbDestination> share_;
    bool credentialsRefused_ = false;
    ShareFault fault_ = ShareFault::None;
    std::string faultServer_;
};

// The destination a copy thread, a log or the totals and flags use for the
// whole run; it shares what it finds of servers that stop answering with the
// other clients of shares alive meanwhile (ShareOutages::Current).
std::unique_ptr<Destination> DestinationFor(const std::string& credentialsFile);

}  // namespace halvora
