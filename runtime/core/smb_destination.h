#pragma once
// The destination on an office share reached without a mount: every
// operation is a request of libsmbclient (loaded when the first share is
// reached) on one connection context of the run. Handles stand for the smb:// URLs of the folders
// and files they opened; they are numbered far above any file descriptor, so a handle handed to a
// system call by mistake fails instead of touching a local file.
//
// The server, not this client, resolves links on the share; SMB shows none
// to a client without Unix extensions, so nothing here can follow one.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "runtime/core/destination.h"
#include "runtime/core/share_credentials.h"
#include "runtime/core/share_outages.h"

struct _SMBCCTX;
struct _SMBCFILE;

namespace halvora {

struct SmbLibrary;

// Why a share could not be used at all, as opposed to one of its files.
enum class ShareFault {
    None,
    Unreachable,  // no answer, no such server or share
    SignIn,       // the server refused the login
    Credentials,  // the credentials file named by the settings was refused
    NoClient,     // Samba's client library is not installed
};

// Whether a handle is one of SmbDestination's (never a descriptor).
bool IsShareHandle(int handle);

class SmbDestination final : public Destination {
public:
    // With a login from a credentials file; without one, the user's Kerberos
    // ticket when there is one, else a guest login. Servers found not
    // answering are shared with the other clients of `outages` (by default
    // the record of the clients alive now).
    explicit SmbDestination(std::optional<ShareCredentials> login,
                            std::shared_ptr<ShareOutages> outages = nullptr);
    ~SmbDestination() override;
    SmbDestination(const SmbDestination&) = delete;
    SmbDestination& operator=(const SmbDestination&) = delete;

    // The fault of the last OpenRoot that failed before any folder of the
    // share was reached, and the server it names.
    ShareFault Fault() const { return fault_; }
    const std::string& FaultServer() const { return faultServer_; }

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
    // Another client with the same login, for another thread: its own
    // connection, signed in at its first request.
    std::unique_ptr<Destination> NewClient(int folder) override;
    std::string FolderAddress(int folder) override;
    int AdoptFolder(const std::string& address) override;

    int OpenToRead(int folder, const char* name) override;
    ssize_t Read(int file, char* data, size_t size) override;
    int OpenToAppend(int folder, const char* name, mode_t mode) override;

private:
    struct Handle {
        std::string url;
        _SMBCFILE* file = nullptr;  // null for a folder
        // A folder's st_dev as a look at it told it (the library's number
        // for the connection to its share), where one was made.
        std::optional<dev_t> device;
    };
    static void Login(_SMBCCTX* context, const char* server, const char* share, char* workgroup,
                      int workgroupSize, char* user, int userSize, char* password,
                      int passwordSize);

    _SMBCCTX* Context();
    int AddHandle(std::string url, _SMBCFILE* file, std::optional<dev_t> device = std::nullopt);
    // A folder's entries with what each is, with their file ids or without.
    bool ListWithAttributes(int folder, std::vector<ListedName>& entries, bool ids);
    // The handle's entry, or null with errno EBADF.
    Handle* Find(int handle, bool wantFile);
    // The URL of a name in an open folder; empty with errno set when the
    // handle is no folder or the name could leave it.
    std::string UrlIn(int folder, const char* name);
    bool StatUrl(const std::string& url, struct stat& st);
    // Whether the server of a URL was found not answering, by this client or
    // another of the run: then nothing is asked of it and errno is
    // ETIMEDOUT. Notes the server as one this client's connections reach.
    bool ServerLost(const std::string& url);
    // After a request on a URL: one that waited out its time-out tells every
    // client of the run that its server stopped answering. Returns `ok`.
    bool Answered(const std::string& url, bool ok);
    // Tells every client of the run that the server stopped answering, and
    // ends the connections to it the first time.
    void JudgeLost(const std::string& server);

    std::optional<ShareCredentials> login_;
    std::shared_ptr<ShareOutages> outages_;
    std::set<std::string> servers_;    // those this client's connections reach
    const SmbLibrary* smb_ = nullptr;  // loaded with the first context
    _SMBCCTX* context_ = nullptr;
    bool contextFailed_ = false;
    bool noNetwork_ = false;  // no network was up when the context was asked for
    std::map<int, Handle> handles_;
    int nextHandle_;
    ShareFault fault_ = ShareFault::None;
    std::string faultServer_;
};

}  // namespace halvora
