#include "runtime/core/smb_destination.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/core/network_interfaces.h"
#include "runtime/core/share_path.h"
#include "runtime/core/smb_connections.h"
#include "runtime/core/smb_library.h"

namespace halvora {

namespace {

std::mutex& ContextsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Contexts whose server stopped answering and whose connections to it could
// not be ended, kept unfreed until the process ends (under ContextsMutex):
// freeing one talks to the server. With its shutdown argument set,
// smbc_free_context closes each open file first, a request each; without it,
// it still disconnects each connection that has no open file from its share;
// on a connection that is still up every one of those requests waits out its
// time-out.
std::vector<SMBCCTX*>& KeptContexts() {
    static std::vector<SMBCCTX*> kept;
    return kept;
}

// The server of a URL the client made: "smb://server/share/...".
std::string ServerOf(const std::string& url) {
    constexpr size_t kScheme = 6;  // "smb://"
    size_t end = url.find('/', kScheme);
    return url.substr(kScheme, end == std::string::npos ? std::string::npos : end - kScheme);
}

// Far above any descriptor the kernel hands out (its limit is 2^20 by
// default), and far from overflowing.
constexpr int kFirstHandle = 1 << 30;

// A server that stops answering is given up on after this long per request,
// so no step of a run waits without end.
constexpr int kRequestTimeoutMs = 30000;

void CopyInto(char* buffer, int size, const std::string& text) {
    if (buffer == nullptr || size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}

// Whether the user has a Kerberos ticket cache that libsmbclient would use.
bool HasKerberosTicket() {
    const char* cache = std::getenv("KRB5CCNAME");
    std::string path;
    if (cache != nullptr && cache[0] != '\0') {
        path = cache;
        if (path.rfind("FILE:", 0) == 0) path.erase(0, 5);
        // Caches other than files (KEYRING:, KCM:) cannot be checked here;
        // naming one says the user has it.
        if (path.find(':') != std::string::npos) return true;
    } else {
        path = "/tmp/krb5cc_" + std::to_string(::getuid());
    }
    return ::access(path.c_str(), R_OK) == 0;
}

bool ValidName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

bool ServerFault(int error) {
    switch (error) {
        case ECONNREFUSED:
        case ECONNRESET:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ENETUNREACH:
        case ENETDOWN:
        case ETIMEDOUT:
        case EPIPE:
        case ECONNABORTED:
            return true;
        default:
            return false;
    }
}

// What the library's listing with ids tells of an entry, from the plain
// listing: the same kind and bits from the DOS attributes, size and dates,
// the folder's device, and the owner the library gives every entry (this
// process's); no id.
struct stat StatOfListed(const libsmb_file_info& info, dev_t device, uid_t owner, gid_t group) {
    constexpr uint16_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kDirectory = 0x10,
                       kArchive = 0x20;
    struct stat st {};
    st.st_mode = (info.attrs & kDirectory) != 0 ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    if ((info.attrs & kArchive) != 0) st.st_mode |= S_IXUSR;
    if ((info.attrs & kSystem) != 0) st.st_mode |= S_IXGRP;
    if ((info.attrs & kHidden) != 0) st.st_mode |= S_IXOTH;
    if ((info.attrs & kReadOnly) == 0) st.st_mode |= S_IWUSR;
    st.st_nlink = (info.attrs & kDirectory) != 0 ? 2 : 1;
    st.st_size = static_cast<off_t>(info.size);
    st.st_blksize = 512;
    st.st_blocks = static_cast<blkcnt_t>((info.size + 511) / 512);
    st.st_uid = owner;
    st.st_gid = group;
    st.st_dev = device;
    st.st_atim = info.atime_ts;
    st.st_ctim = info.ctime_ts;
    st.st_mtim = info.mtime_ts;
    return st;
}

}  // namespace

bool IsShareHandle(int handle) { return handle >= kFirstHandle; }

SmbDestination::SmbDestination(std::optional<ShareCredentials> login,
                               std::shared_ptr<ShareOutages> outages)
    : login_(std::move(login)),
      outages_(outages ? std::move(outages) : ShareOutages::Current()),
      nextHandle_(kFirstHandle) {}

SmbDestination::~SmbDestination() {
    if (context_ == nullptr) return;
    for (const std::string& server : servers_) {
        // Nothing more is said to a server that stopped answering: with its
        // connections ended (again: a request under way when they were may
        // have made a new one), closing and freeing ask it nothing.
        if (!outages_->IsLost(server) || EndConnectionsTo(server)) continue;
        std::lock_guard lock(ContextsMutex());
        KeptContexts().push_back(context_);
        return;
    }
    // Closes what is still open; a file still open here was abandoned.
    for (auto& [number, handle] : handles_) {
        if (handle.file != nullptr) (void)smb_->getFunctionClose(context_)(context_, handle.file);
    }
    // Its connections end first, each saying goodbye to its server (which
    // waits for a server that stopped answering): several clients at once.
    (void)smb_->getFunctionPurgeCachedServers(context_)(context_);
    std::lock_guard lock(ContextsMutex());
    smb_->free_context(context_, 1);
}

void SmbDestination::Login(SMBCCTX* context, const char* /*server*/, const char* /*share*/,
                           char* workgroup, int workgroupSize, char* user, int userSize,
                           char* password, int passwordSize) {
    // Called by the library, so it is loaded.
    std::string why;
    auto* self = static_cast<SmbDestination*>(LoadSmbLibrary(why)->getOptionUserData(context));
    if (self != nullptr && self->login_) {
        const ShareCredentials& login = *self->login_;
        if (!login.domain.empty()) CopyInto(workgroup, workgroupSize, login.domain);
        CopyInto(user, userSize, login.username);
        CopyInto(password, passwordSize, login.password);
        return;
    }
    // A guest: no name and no password, which a share open to guests lets
    // in and any other refuses (reported as a failed sign-in).
    CopyInto(user, userSize, "");
    CopyInto(password, passwordSize, "");
}

SMBCCTX* SmbDestination::Context() {
    if (context_ != nullptr || contextFailed_) return context_;
    // The library would end the process where no network is up at all.
    if (!SomeNetworkInterfaceUp()) {
        contextFailed_ = true;
        noNetwork_ = true;
        errno = ENETDOWN;
        return nullptr;
    }
    std::string why;
    smb_ = LoadSmbLibrary(why);
    if (smb_ == nullptr) {
        contextFailed_ = true;
        errno = ENOSYS;
        return nullptr;
    }
    // Contexts are made and freed one at a time: that touches the
    // library's state shared by all of them.
    std::lock_guard lock(ContextsMutex());
    SMBCCTX* context = smb_->new_context();
    if (context == nullptr) {
        contextFailed_ = true;
        return nullptr;
    }
    smb_->setDebug(context, 0);
    smb_->setTimeout(context, kRequestTimeoutMs);
    smb_->setOptionUserData(context, this);
    smb_->setFunctionAuthDataWithContext(context, &SmbDestination::Login);
    // A refused login must be an error, never a silent guest session that
    // writes under another identity.
    smb_->setOptionNoAutoAnonymousLogin(context, login_ ? 1 : 0);
    if (!login_ && HasKerberosTicket()) {
        smb_->setOptionUseKerberos(context, 1);
        smb_->setOptionUseCCache(context, 1);
        smb_->setOptionFallbackAfterKerberos(context, 0);
    }
    if (smb_->init_context(context) == nullptr) {
        int error = errno;
        smb_->free_context(context, 0);
        errno = error;
        contextFailed_ = true;
        return nullptr;
    }
    context_ = context;
    return context_;
}

int SmbDestination::AddHandle(std::string url, SMBCFILE* file, std::optional<dev_t> device) {
    int number = nextHandle_++;
    handles_.emplace(number, Handle{std::move(url), file, device});
    return number;
}

SmbDestination::Handle* SmbDestination::Find(int handle, bool wantFile) {
    auto found = handles_.find(handle);
    if (found == handles_.end() || (found->second.file != nullptr) != wantFile) {
        errno = EBADF;
        return nullptr;
    }
    return &found->second;
}

std::string SmbDestination::UrlIn(int folder, const char* name) {
    Handle* parent = Find(folder, false);
    if (parent == nullptr) return {};
    if (!ValidName(name)) {
        errno = EINVAL;
        return {};
    }
    return parent->url + "/" + EncodeUrlName(name);
}

bool SmbDestination::ServerLost(const std::string& url) {
    std::string server = ServerOf(url);
    if (outages_->IsLost(server)) {
        errno = ETIMEDOUT;
        return true;
    }
    servers_.insert(std::move(server));
    return false;
}

bool SmbDestination::Answered(const std::string& url, bool ok) {
    if (!ok && errno == ETIMEDOUT) {
        int error = errno;
        JudgeLost(ServerOf(url));
        errno = error;
    }
    return ok;
}

void SmbDestination::JudgeLost(const std::string& server) {
    // The requests of other clients under way now return at once.
    if (outages_->MarkLost(server)) (void)EndConnectionsTo(server);
}

bool SmbDestination::StatUrl(const std::string& url, struct stat& st) {
    if (ServerLost(url)) return false;
    SMBCCTX* context = Context();
    if (context == nullptr) return false;
    return Answered(url, smb_->getFunctionStat(context)(context, url.c_str(), &st) == 0);
}

int SmbDestination::OpenRoot(const std::string& path, bool create, mode_t /*mode*/, bool& created) {
    created = false;
    fault_ = ShareFault::None;
    faultServer_.clear();
    std::optional<SharePath> share = ParseSharePath(path);
    if (!share) {
        errno = EINVAL;
        return -1;
    }
    SMBCCTX* context = Context();
    if (context == nullptr) {
        if (noNetwork_) {
            fault_ = ShareFault::Unreachable;
            faultServer_ = share->server;
            errno = ENETDOWN;
        } else if (smb_ == nullptr) {
            fault_ = ShareFault::NoClient;
            faultServer_ = share->server;
        }
        return -1;
    }
    SharePath walked = *share;
    walked.folders.clear();
    std::string url = SmbUrl(walked);
    struct stat st;
    // The share itself first: whatever fails there fails the whole share,
    // and says so once.
    if (!StatUrl(url, st)) {
        int error = errno;
        fault_ = error == EACCES || error == EPERM ? ShareFault::SignIn : ShareFault::Unreachable;
        faultServer_ = share->server;
        errno = fault_ == ShareFault::SignIn ? EACCES : (ServerFault(error) ? error : EHOSTUNREACH);
        return -1;
    }
    for (const std::string& folder : share->folders) {
        url += "/" + EncodeUrlName(folder);
        bool made = false;
        if (!StatUrl(url, st)) {
            if (errno != ENOENT || !create) return -1;
            if (Answered(url, smb_->getFunctionMkdir(context)(context, url.c_str(), 0700) == 0)) {
                made = true;
            } else if (errno != EEXIST) {  // another run made it meanwhile
                return -1;
            }
            if (!StatUrl(url, st)) return -1;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        created = made;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return AddHandle(url, nullptr, st.st_dev);
}

int SmbDestination::OpenFolder(int parent, const char* name) {
    struct stat st;
    return OpenFolderLooked(parent, name, st);
}

int SmbDestination::OpenFolderLooked(int parent, const char* name, struct stat& st) {
    st = {};
    std::string url = UrlIn(parent, name);
    if (url.empty()) return -1;
    if (!StatUrl(url, st)) return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return AddHandle(url, nullptr, st.st_dev);
}

int SmbDestination::OpenListedFolder(int parent, const char* name, struct stat& st) {
    Handle* own = Find(parent, false);
    // A listing of this folder tells its folders' kinds, bits and dates as a
    // look would, and their device is the folder's own: what a look at the
    // folder would add is its id alone, three requests for one number.
    if (own == nullptr || !own->device || !S_ISDIR(st.st_mode) || st.st_dev != *own->device) {
        return OpenFolderLooked(parent, name, st);
    }
    const dev_t device = *own->device;
    std::string url = UrlIn(parent, name);
    if (url.empty() || ServerLost(url)) return -1;
    return AddHandle(std::move(url), nullptr, device);
}

int SmbDestination::MakeFolder(int parent, const char* name, mode_t /*mode*/) {
    std::string url = UrlIn(parent, name);
    if (url.empty() || ServerLost(url)) return -1;
    SMBCCTX* context = Context();
    if (context == nullptr) return -1;
    // The share's own permissions decide who reads what is made there: SMB
    // has no mode bits to give.
    if (!Answered(url, smb_->getFunctionMkdir(context)(context, url.c_str(), 0700) == 0)) {
        return -1;
    }
    struct stat st;
    if (!StatUrl(url, st)) return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return AddHandle(url, nullptr, st.st_dev);
}

bool SmbDestination::List(int folder, std::vector<std::string>& names) {
    Handle* own = Find(folder, false);
    SMBCCTX* context = own != nullptr && !ServerLost(own->url) ? Context() : nullptr;
    if (context == nullptr) return false;
    // The whole listing is fetched when the folder is opened: a failure
    // there is the listing's, and what follows only hands out names.
    SMBCFILE* dir = smb_->getFunctionOpendir(context)(context, own->url.c_str());
    if (!Answered(own->url, dir != nullptr)) return false;
    smbc_readdir_fn readdir = smb_->getFunctionReaddir(context);
    while (smbc_dirent* entry = readdir(context, dir)) {
        std::string name(entry->name, std::strlen(entry->name));
        if (name.empty() || name == "." || name == "..") continue;
        if (entry->smbc_type != SMBC_DIR && entry->smbc_type != SMBC_FILE &&
            entry->smbc_type != SMBC_LINK) {
            continue;
        }
        names.push_back(std::move(name));
    }
    return Answered(own->url, smb_->getFunctionClosedir(context)(context, dir) == 0);
}

bool SmbDestination::ListLooked(int folder, std::vector<ListedName>& entries) {
    return ListWithAttributes(folder, entries, true);
}

bool SmbDestination::ListLookedWithoutIds(int folder, std::vector<ListedName>& entries) {
    return ListWithAttributes(folder, entries, false);
}

bool SmbDestination::ListWithAttributes(int folder, std::vector<ListedName>& entries, bool ids) {
    Handle* own = Find(folder, false);
    SMBCCTX* context = own != nullptr && !ServerLost(own->url) ? Context() : nullptr;
    if (context == nullptr) return false;
    // The plain listing hands over what the server sent. The one with ids
    // also asks the library for the folder's connection at every name, which
    // costs more than the rest of a walk through unchanged files: it is used
    // where ids are wanted, or where the folder's device (one connection
    // serves all its entries) is not known.
    if (!own->device) ids = true;
    // The listing brings each entry's kind, size and dates: asking the
    // server for every name again would double the requests of a walk.
    SMBCFILE* dir = smb_->getFunctionOpendir(context)(context, own->url.c_str());
    if (!Answered(own->url, dir != nullptr)) return false;
    smbc_readdirplus2_fn readWithIds = smb_->getFunctionReaddirPlus2(context);
    smbc_readdirplus_fn read = smb_->getFunctionReaddirPlus(context);
    const uid_t owner = ::getuid();
    const gid_t group = ::getgid();
    while (true) {
        ListedName entry;
        const libsmb_file_info* info =
            ids ? readWithIds(context, dir, &entry.st) : read(context, dir);
        if (info == nullptr) break;
        if (info->name == nullptr) continue;
        entry.name.assign(info->name);
        if (entry.name.empty() || entry.name == "." || entry.name == "..") continue;
        if (!ids) entry.st = StatOfListed(*info, *own->device, owner, group);
        if (!S_ISDIR(entry.st.st_mode) && !S_ISREG(entry.st.st_mode)) entry.st.st_mode = 0;
        entries.push_back(std::move(entry));
    }
    return Answered(own->url, smb_->getFunctionClosedir(context)(context, dir) == 0);
}

bool SmbDestination::ListingTellsKinds(int /*folder*/) { return true; }

bool SmbDestination::Look(int folder, const char* name, struct stat& st) {
    std::string url = UrlIn(folder, name);
    return !url.empty() && StatUrl(url, st);
}

bool SmbDestination::Remove(int folder, const char* name) {
    std::string url = UrlIn(folder, name);
    SMBCCTX* context = url.empty() || ServerLost(url) ? nullptr : Context();
    if (context == nullptr) return false;
    return Answered(url, smb_->getFunctionUnlink(context)(context, url.c_str()) == 0);
}

bool SmbDestination::RemoveFolder(int folder, const char* name) {
    std::string url = UrlIn(folder, name);
    SMBCCTX* context = url.empty() || ServerLost(url) ? nullptr : Context();
    if (context == nullptr) return false;
    return Answered(url, smb_->getFunctionRmdir(context)(context, url.c_str()) == 0);
}

// Who may read a file is the share's ACLs' to say when it is opened: no
// mode bits tell it beforehand, and asking the server once more per file
// would double the requests of a walk.
bool SmbDestination::CanRead(int folder, const char* name) { return !UrlIn(folder, name).empty(); }

// Mounts on the server are the server's: the client sees one share.
std::optional<std::uint64_t> SmbDestination::MountAt(int /*folder*/, const char* /*name*/) {
    return std::nullopt;
}

bool SmbDestination::StoppedAnswering(int handle, int error) {
    auto found = handles_.find(handle);
    const std::string server = found != handles_.end() ? ServerOf(found->second.url) : "";
    // Once judged, whatever a request says afterwards (its connection was
    // ended under it) says the same.
    if (!server.empty() && outages_->IsLost(server)) return true;
    if (!ServerFault(error)) return false;
    if (!server.empty()) JudgeLost(server);
    return true;
}

bool SmbDestination::Rename(int folder, const char* from, const char* to) {
    std::string fromUrl = UrlIn(folder, from);
    std::string toUrl = fromUrl.empty() ? std::string() : UrlIn(folder, to);
    SMBCCTX* context = toUrl.empty() || ServerLost(toUrl) ? nullptr : Context();
    if (context == nullptr) return false;
    if (!Answered(toUrl, smb_->getFunctionRename(context)(context, fromUrl.c_str(), context,
                                                          toUrl.c_str()) == 0)) {
        return false;
    }
    // A handle stands for its URL: those of a renamed folder and of what is
    // open inside it follow it, as a descriptor follows a local rename.
    const std::string inside = fromUrl + "/";
    for (auto& [number, handle] : handles_) {
        if (handle.url == fromUrl) {
            handle.url = toUrl;
        } else if (handle.url.rfind(inside, 0) == 0) {
            handle.url = toUrl + handle.url.substr(fromUrl.size());
        }
    }
    return true;
}

bool SmbDestination::MoveInto(int from, const char* name, int to) {
    std::string fromUrl = UrlIn(from, name);
    std::string toUrl = fromUrl.empty() ? std::string() : UrlIn(to, name);
    SMBCCTX* context = toUrl.empty() || ServerLost(toUrl) ? nullptr : Context();
    if (context == nullptr) return false;
    return Answered(toUrl, smb_->getFunctionRename(context)(context, fromUrl.c_str(), context,
                                                            toUrl.c_str()) == 0);
}

// The server reports a write it could not keep when the file is closed
// (Close), and holds every closed file: there is nothing to flush.
bool SmbDestination::Flush(int folder) { return Find(folder, false) != nullptr; }

// The server stamps a file's write time when its write handle is closed, so
// a date set before is lost: it is set on the final name, afterwards.
DatePlace SmbDestination::DatePlaceIn(int /*folder*/) { return DatePlace::AfterRename; }
// Closing waits for the server's answer to the close.
bool SmbDestination::ClosedWhenCloseReturns(int /*folder*/) { return true; }
// Windows servers and Samba in its default setting ignore case.
bool SmbDestination::FoldsCaseByKind(int /*folder*/) { return true; }

bool SmbDestination::SetTimesAt(int folder, const char* name, const timespec times[2]) {
    std::string url = UrlIn(folder, name);
    SMBCCTX* context = url.empty() || ServerLost(url) ? nullptr : Context();
    if (context == nullptr) return false;
    timeval both[2] = {{times[0].tv_sec, times[0].tv_nsec / 1000},
                       {times[1].tv_sec, times[1].tv_nsec / 1000}};
    return Answered(url, smb_->getFunctionUtimes(context)(context, url.c_str(), both) == 0);
}

void SmbDestination::CloseFolder(int folder) {
    auto found = handles_.find(folder);
    if (found != handles_.end() && found->second.file == nullptr) handles_.erase(found);
}

int SmbDestination::CreateUnnamed(int /*folder*/, mode_t /*mode*/) {
    errno = EOPNOTSUPP;
    return -1;
}

int SmbDestination::NameUnnamed(int /*file*/, int /*folder*/, const char* /*name*/) {
    return EOPNOTSUPP;
}

int SmbDestination::CreateFile(int folder, const char* name, mode_t /*mode*/) {
    std::string url = UrlIn(folder, name);
    SMBCCTX* context = url.empty() || ServerLost(url) ? nullptr : Context();
    if (context == nullptr) return -1;
    SMBCFILE* file =
        smb_->getFunctionOpen(context)(context, url.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!Answered(url, file != nullptr)) return -1;
    return AddHandle(url, file);
}

ssize_t SmbDestination::CopyIn(int /*source*/, int /*file*/, size_t /*size*/) {
    // The bytes go over the network through the caller's buffer.
    errno = EXDEV;
    return -1;
}

size_t SmbDestination::Write(int file, const char* data, size_t size) {
    Handle* own = Find(file, true);
    if (own == nullptr || ServerLost(own->url)) return 0;
    smbc_write_fn write = smb_->getFunctionWrite(context_);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(context_, own->file, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            (void)Answered(own->url, false);
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

bool SmbDestination::Seek(int file, off_t offset) {
    Handle* own = Find(file, true);
    return own != nullptr && !ServerLost(own->url) &&
           Answered(own->url, smb_->getFunctionLseek(context_)(context_, own->file, offset,
                                                               SEEK_SET) == offset);
}

bool SmbDestination::SetSize(int file, off_t size) {
    Handle* own = Find(file, true);
    return own != nullptr && !ServerLost(own->url) &&
           Answered(own->url, smb_->getFunctionFtruncate(context_)(context_, own->file, size) == 0);
}

bool SmbDestination::SetTimes(int file, const timespec times[2]) {
    Handle* own = Find(file, true);
    SMBCCTX* context = own != nullptr && !ServerLost(own->url) ? Context() : nullptr;
    if (context == nullptr) return false;
    timeval both[2] = {{times[0].tv_sec, times[0].tv_nsec / 1000},
                       {times[1].tv_sec, times[1].tv_nsec / 1000}};
    return Answered(own->url,
                    smb_->getFunctionUtimes(context)(context, own->url.c_str(), both) == 0);
}

// Who may read a backup on a share is the share's ACLs' to say: SMB carries
// no mode bits, which the engine learns from this errno once per job.
bool SmbDestination::SetMode(int handle, mode_t /*mode*/) {
    errno = handles_.count(handle) == 0 ? EBADF : EOPNOTSUPP;
    return false;
}

bool SmbDestination::SetModeAt(int folder, const char* name, mode_t /*mode*/) {
    if (UrlIn(folder, name).empty()) return false;
    errno = EOPNOTSUPP;
    return false;
}

bool SmbDestination::LookAt(int handle, struct stat& st) {
    auto found = handles_.find(handle);
    if (found == handles_.end()) {
        errno = EBADF;
        return false;
    }
    const Handle& own = found->second;
    if (own.file == nullptr) return StatUrl(own.url, st);
    return !ServerLost(own.url) &&
           Answered(own.url, smb_->getFunctionFstat(context_)(context_, own.file, &st) == 0);
}

bool SmbDestination::Close(int file) {
    Handle* own = Find(file, true);
    if (own == nullptr) return false;
    // A file of a server that stopped answering is only forgotten here: it
    // is closed with the context, on a connection already ended.
    bool closed = !ServerLost(own->url) &&
                  Answered(own->url, smb_->getFunctionClose(context_)(context_, own->file) == 0);
    int error = errno;
    handles_.erase(file);
    errno = error;
    return closed;
}

int SmbDestination::OpenToRead(int folder, const char* name) {
    std::string url = UrlIn(folder, name);
    SMBCCTX* context = url.empty() || ServerLost(url) ? nullptr : Context();
    if (context == nullptr) return -1;
    SMBCFILE* file = smb_->getFunctionOpen(context)(context, url.c_str(), O_RDONLY, 0);
    if (!Answered(url, file != nullptr)) {
        if (errno == EISDIR) errno = EINVAL;
        return -1;
    }
    int handle = AddHandle(url, file);
    struct stat st {};
    if (!LookAt(handle, st) || !S_ISREG(st.st_mode)) {
        int error = S_ISREG(st.st_mode) || st.st_mode == 0 ? errno : EINVAL;
        (void)Close(handle);
        errno = error;
        return -1;
    }
    return handle;
}

ssize_t SmbDestination::Read(int file, char* data, size_t size) {
    Handle* own = Find(file, true);
    if (own == nullptr || ServerLost(own->url)) return -1;
    smbc_read_fn read = smb_->getFunctionRead(context_);
    while (true) {
        ssize_t n = read(context_, own->file, data, size);
        if (n >= 0 || errno != EINTR) return Answered(own->url, n >= 0) ? n : -1;
    }
}

int SmbDestination::OpenToAppend(int folder, const char* name, mode_t /*mode*/) {
    std::string url = UrlIn(folder, name);
    SMBCCTX* context = url.empty() || ServerLost(url) ? nullptr : Context();
    if (context == nullptr) return -1;
    // A folder of that name is refused by the server (EISDIR). Opened for
    // reading too: a handle only for writing may not even ask its own size.
    SMBCFILE* file = smb_->getFunctionOpen(context)(context, url.c_str(), O_RDWR | O_CREAT, 0600);
    if (!Answered(url, file != nullptr)) {
        if (errno == EISDIR) errno = EINVAL;
        return -1;
    }
    int handle = AddHandle(url, file);
    struct stat st {};
    bool regular = LookAt(handle, st) && S_ISREG(st.st_mode);
    if (regular &&
        Answered(url, smb_->getFunctionLseek(context)(context, file, 0, SEEK_END) >= 0)) {
        return handle;
    }
    int error = regular || st.st_mode == 0 ? errno : EINVAL;
    (void)Close(handle);
    errno = error;
    return -1;
}

std::unique_ptr<Destination> SmbDestination::NewClient(int folder) {
    // Only where the library takes requests from several threads at once.
    if (Find(folder, false) == nullptr || smb_ == nullptr || !smb_->threads) return nullptr;
    return std::make_unique<SmbDestination>(login_, outages_);
}

std::string SmbDestination::FolderAddress(int folder) {
    Handle* own = Find(folder, false);
    return own != nullptr ? own->url : std::string();
}

int SmbDestination::AdoptFolder(const std::string& address) {
    // Only what FolderAddress gives: a folder some client of this login
    // opened on the share.
    if (address.rfind("smb://", 0) != 0) {
        errno = EINVAL;
        return -1;
    }
    return AddHandle(address, nullptr);
}

}  // namespace halvora
