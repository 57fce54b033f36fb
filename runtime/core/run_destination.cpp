/*
 * Sends each operation of a run to the local file system or to one share client. OpenRoot picks
 * the side from the form of the path; from then on the handle's number alone decides, through
 * For(), so no table of open handles is kept. The share client is made at the first share path and
 * lives as long as the object, and a refused credentials file is remembered just as long. The
 * fault and server of the last OpenRoot stay readable until the next one.
 */
#include "runtime/core/run_destination.h"

#include <unistd.h>

#include <cerrno>

#include "runtime/core/share_credentials.h"
#include "runtime/core/share_path.h"

namespace halvora {

RunDestination::RunDestination(std::string credentialsFile, std::shared_ptr<ShareOutages> outages)
    : credentialsFile_(std::move(credentialsFile)), outages_(std::move(outages)) {}

// Each call gives a separate object, which will make its own share client when it needs one; only
// the record of outages is shared, taken as it is current at the moment of the call.
std::unique_ptr<Destination> DestinationFor(const std::string& credentialsFile) {
    return std::make_unique<RunDestination>(credentialsFile, ShareOutages::Current());
}

// Null after a local root and after a share root that opened, since OpenRoot clears the fault
// first. It is also null when a share root failed but the client gave no fault, so null alone does
// not mean success; the handle tells that.
const char* RunDestination::RootFaultKey() const {
    switch (fault_) {
        case ShareFault::Unreachable:
            return "ERROR_SHARE_UNREACHABLE";
        case ShareFault::SignIn:
            return "ERROR_SHARE_SIGN_IN";
        case ShareFault::Credentials:
            return "ERROR_SHARE_CREDENTIALS";
        case ShareFault::NoClient:
            return "ERROR_SHARE_CLIENT";
        case ShareFault::None:
            break;
    }
    return nullptr;
}

SmbDestination* RunDestination::Share() {
    // All share roots of the run use this one client. It is never replaced, so handles it gave out
    // earlier keep their owner.
    if (share_) return share_.get();
    if (credentialsRefused_) return nullptr;
    // Stays empty when no credentials file is set, and the client is then made without a login.
    std::optional<ShareCredentials> login;
    if (!credentialsFile_.empty()) {
        CredentialsResult read =
            ReadShareCredentials(CredentialsFilePath(credentialsFile_), ::geteuid());
        // Never a guest instead of the login the site asked for.
        if (read.problem != CredentialsProblem::None) {
            // Remembered for the life of the object: later share roots fail at once without
            // reading the file again, even if it was corrected meanwhile.
            credentialsRefused_ = true;
            return nullptr;
        }
        login = std::move(read.credentials);
    }
    share_ = std::make_unique<SmbDestination>(std::move(login), outages_);
    return share_.get();
}

int RunDestination::OpenRoot(const std::string& path, bool create, mode_t mode, bool& created) {
    // Cleared before the path is looked at, so a local root opened after a failed share root does
    // not report the old fault.
    fault_ = ShareFault::None;
    faultServer_.clear();
    if (!LooksLikeSharePath(path)) return local_.OpenRoot(path, create, mode, created);
    // Set here because the refusal below returns before the client could set it.
    created = false;
    SmbDestination* share = Share();
    if (share == nullptr) {
        fault_ = ShareFault::Credentials;
        // Parsed only to name the server in the message. A malformed path leaves the name empty,
        // and the fault is still Credentials.
        std::optional<SharePath> parsed = ParseSharePath(path);
        if (parsed) faultServer_ = parsed->server;
        errno = EACCES;
        return -1;
    }
    int handle = share->OpenRoot(path, create, mode, created);
    if (handle < 0) {
        // Kept aside because copying the server's name may allocate and change errno, which the
        // caller reads after -1.
        int error = errno;
        fault_ = share->Fault();
        faultServer_ = share->FaultServer();
        errno = error;
    }
    return handle;
}

// Relies on the two sides never giving out the same number: IsShareHandle sees nothing but the
// value.
Destination& RunDestination::For(int handle) {
    // A share handle reaches the share client only if one was made: until
    // then no handle of it exists, and the number fails as a descriptor.
    if (IsShareHandle(handle) && share_) return *share_;
    return local_;
}

// The new handle comes from the parent's side, so a whole tree stays on the side where OpenRoot
// opened its root.
int RunDestination::OpenFolder(int parent, const char* name) {
    return For(parent).OpenFolder(parent, name);
}
int RunDestination::OpenFolderLooked(int parent, const char* name, struct stat& st) {
    return For(parent).OpenFolderLooked(parent, name, st);
}
int RunDestination::OpenListedFolder(int parent, const char* name, struct stat& st) {
    return For(parent).OpenListedFolder(parent, name, st);
}
int RunDestination::MakeFolder(int parent, const char* name, mode_t mode) {
    return For(parent).MakeFolder(parent, name, mode);
}
bool RunDestination::List(int folder, std::vector<std::string>& names) {
    return For(folder).List(folder, names);
}
bool RunDestination::ListLooked(int folder, std::vector<ListedName>& entries) {
    return For(folder).ListLooked(folder, entries);
}
bool RunDestination::ListLookedWithoutIds(int folder, std::vector<ListedName>& entries) {
    return For(folder).ListLookedWithoutIds(folder, entries);
}
bool RunDestination::ListingTellsKinds(int folder) { return For(folder).ListingTellsKinds(folder); }

bool RunDestination::Look(int folder, const char* name, struct stat& st) {
    return For(folder).Look(folder, name, st);
}
bool RunDestination::Remove(int folder, const char* name) {
    return For(folder).Remove(folder, name);
}
bool RunDestination::RemoveFolder(int folder, const char* name) {
    return For(folder).RemoveFolder(folder, name);
}
bool RunDestination::CanRead(int folder, const char* name) {
    return For(folder).CanRead(folder, name);
}
std::optional<std::uint64_t> RunDestination::MountAt(int folder, const char* name) {
    return For(folder).MountAt(folder, name);
}
bool RunDestination::StoppedAnswering(int handle, int error) {
    return For(handle).StoppedAnswering(handle, error);
}
bool RunDestination::Rename(int folder, const char* from, const char* to) {
    return For(folder).Rename(folder, from, to);
}
bool RunDestination::MoveInto(int from, const char* name, int to) {
    // Never from a share to a local disk or back.
    if (IsShareHandle(from) != IsShareHandle(to)) {
        errno = EXDEV;
        return false;
    }
    // Both handles are on the same side here, so either could choose it. Two share handles always
    // meet in the same client, even when they come from different roots.
    return For(from).MoveInto(from, name, to);
}
bool RunDestination::Flush(int folder) { return For(folder).Flush(folder); }
DatePlace RunDestination::DatePlaceIn(int folder) { return For(folder).DatePlaceIn(folder); }
bool RunDestination::ClosedWhenCloseReturns(int folder) {
    return For(folder).ClosedWhenCloseReturns(folder);
}
bool RunDestination::FoldsCaseByKind(int folder) { return For(folder).FoldsCaseByKind(folder); }
bool RunDestination::SetTimesAt(int folder, const char* name, const timespec times[2]) {
    return For(folder).SetTimesAt(folder, name, times);
}
// Closing the last share folder does not end the client; share_ goes only with this object.
void RunDestination::CloseFolder(int folder) { For(folder).CloseFolder(folder); }
int RunDestination::CreateUnnamed(int folder, mode_t mode) {
    return For(folder).CreateUnnamed(folder, mode);
}
// The folder picks the side, so the file must come from CreateUnnamed on that same side.
int RunDestination::NameUnnamed(int file, int folder, const char* name) {
    return For(folder).NameUnnamed(file, folder, name);
}
int RunDestination::CreateFile(int folder, const char* name, mode_t mode) {
    return For(folder).CreateFile(folder, name, mode);
}
// Only the target picks the side; the source descriptor is passed on untouched.
ssize_t RunDestination::CopyIn(int source, int file, size_t size) {
    return For(file).CopyIn(source, file, size);
}
// The count is unsigned, so unlike CopyIn and Read this cannot report a failure as -1.
size_t RunDestination::Write(int file, const char* data, size_t size) {
    return For(file).Write(file, data, size);
}
bool RunDestination::Seek(int file, off_t offset) { return For(file).Seek(file, offset); }
bool RunDestination::SetSize(int file, off_t size) { return For(file).SetSize(file, size); }
bool RunDestination::SetTimes(int file, const timespec times[2]) {
    return For(file).SetTimes(file, times);
}
bool RunDestination::SetMode(int handle, mode_t mode) { return For(handle).SetMode(handle, mode); }
bool RunDestination::SetModeAt(int folder, const char* name, mode_t mode) {
    return For(folder).SetModeAt(folder, name, mode);
}
bool RunDestination::LookAt(int handle, struct stat& st) { return For(handle).LookAt(handle, st); }
bool RunDestination::Close(int file) { return For(file).Close(file); }
// The caller owns the new client. Nothing here keeps it, so For() never routes to it.
std::unique_ptr<Destination> RunDestination::NewClient(int folder) {
    return For(folder).NewClient(folder);
}
std::string RunDestination::FolderAddress(int folder) { return For(folder).FolderAddress(folder); }

int RunDestination::OpenToRead(int folder, const char* name) {
    return For(folder).OpenToRead(folder, name);
}
ssize_t RunDestination::Read(int file, char* data, size_t size) {
    return For(file).Read(file, data, size);
}
int RunDestination::OpenToAppend(int folder, const char* name, mode_t mode) {
    return For(folder).OpenToAppend(folder, name, mode);
}

}  // namespace halvora
