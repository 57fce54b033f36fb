#include "runtime/core/smb_library.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstring>
#include <new>

namespace halvora {
namespace {

// The name Debian's libsmbclient package installs; the development link
// (libsmbclient.so) is not there on a workstation.
constexpr const char* kLibraryName = "libsmbclient.so.0";

struct Loaded {
    SmbLibrary calls{};
    bool ok = false;
    std::string why;
};

template <typename Function>
bool Find(void* library, const char* name, Function& into, std::string& why) {
    void* found = ::dlsym(library, name);
    if (found == nullptr) {
        why = std::string(kLibraryName) + " has no " + name;
        return false;
    }
    into = reinterpret_cast<Function>(found);
    return true;
}

// Every call of the library pushes its scratch memory on a stack of Samba's
// util library, which is one for the whole process unless the library is
// given thread functions before its first call; two threads making
// requests at once would then free each other's memory. The library no
// longer exports its own pthread setup (smbc_thread_posix), so the util
// library's hook is given this table: its layout is Samba 4's
// (lib/util/smb_threads.h), and only a Samba 4 library is given it.
struct SambaThreadFunctions {
    int (*createMutex)(const char* name, void** lock, const char* location);
    void (*destroyMutex)(void* lock, const char* location);
    int (*lockMutex)(void* lock, int lockType, const char* location);
    int (*createKey)(const char* name, void** key, const char* location);
    void (*destroyKey)(void** key, const char* location);
    int (*setValue)(void* key, const void* value, const char* location);
    void* (*getValue)(void* key, const char* location);
};
constexpr int kUnlock = 2;  // and 1 to lock

const SambaThreadFunctions kPosixThreads = {
    [](const char*, void** lock, const char*) {
        auto* mutex = new (std::nothrow) pthread_mutex_t;
        if (mutex == nullptr) return ENOMEM;
        ::pthread_mutex_init(mutex, nullptr);
        *lock = mutex;
        return 0;
    },
    [](void* lock, const char*) {
        auto* mutex = static_cast<pthread_mutex_t*>(lock);
        ::pthread_mutex_destroy(mutex);
        delete mutex;
    },
    [](void* lock, int lockType, const char*) {
        auto* mutex = static_cast<pthread_mutex_t*>(lock);
        return lockType == kUnlock ? ::pthread_mutex_unlock(mutex) : ::pthread_mutex_lock(mutex);
    },
    [](const char*, void** key, const char*) {
        auto* made = new (std::nothrow) pthread_key_t;
        if (made == nullptr) return ENOMEM;
        int error = ::pthread_key_create(made, nullptr);
        if (error != 0) {
            delete made;
            return error;
        }
        *key = made;
        return 0;
    },
    [](void** key, const char*) {
        auto* made = static_cast<pthread_key_t*>(*key);
        if (made == nullptr) return;
        ::pthread_key_delete(*made);
        delete made;
        *key = nullptr;
    },
    [](void* key, const void* value, const char*) {
        if (key == nullptr) return EINVAL;
        return ::pthread_setspecific(*static_cast<pthread_key_t*>(key), value);
    },
    // Asked before the key is made, at the first call: nothing yet.
    [](void* key, const char*) -> void* {
        if (key == nullptr) return nullptr;
        return ::pthread_getspecific(*static_cast<pthread_key_t*>(key));
    },
};

// Before any other call of the library: false where the library is no
// Samba 4 or has no such hook, and is then used by one thread at a time.
bool GiveThreadFunctions(void* library) {
    auto version = reinterpret_cast<const char* (*)()>(::dlsym(library, "smbc_version"));
    if (version == nullptr || std::strncmp(version(), "4.", 2) != 0) return false;
    // Looked up through the library: the util library is one of its own.
    auto give = reinterpret_cast<int (*)(const SambaThreadFunctions*)>(
        ::dlsym(library, "smb_thread_set_functions"));
    return give != nullptr && give(&kPosixThreads) == 0;
}

Loaded Load() {
    Loaded loaded;
    // Never unloaded: contexts and their threads may outlive any one user.
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = ::dlerror();
        loaded.why = error != nullptr ? error : kLibraryName;
        return loaded;
    }
    SmbLibrary& c = loaded.calls;
    std::string& why = loaded.why;
#define HALVORA_SMB_CALL(member) Find(library, "smbc_" #member, c.member, why)
    loaded.ok =
        HALVORA_SMB_CALL(new_context) && HALVORA_SMB_CALL(free_context) &&
        HALVORA_SMB_CALL(init_context) && HALVORA_SMB_CALL(setDebug) &&
        HALVORA_SMB_CALL(setTimeout) && HALVORA_SMB_CALL(setOptionUserData) &&
        HALVORA_SMB_CALL(getOptionUserData) && HALVORA_SMB_CALL(setFunctionAuthDataWithContext) &&
        HALVORA_SMB_CALL(setOptionNoAutoAnonymousLogin) && HALVORA_SMB_CALL(setOptionUseKerberos) &&
        HALVORA_SMB_CALL(setOptionUseCCache) && HALVORA_SMB_CALL(setOptionFallbackAfterKerberos) &&
        HALVORA_SMB_CALL(getFunctionOpen) && HALVORA_SMB_CALL(getFunctionRead) &&
        HALVORA_SMB_CALL(getFunctionWrite) && HALVORA_SMB_CALL(getFunctionLseek) &&
        HALVORA_SMB_CALL(getFunctionFtruncate) && HALVORA_SMB_CALL(getFunctionFstat) &&
        HALVORA_SMB_CALL(getFunctionClose) && HALVORA_SMB_CALL(getFunctionStat) &&
        HALVORA_SMB_CALL(getFunctionStatVFS) && HALVORA_SMB_CALL(getFunctionMkdir) &&
        HALVORA_SMB_CALL(getFunctionRmdir) && HALVORA_SMB_CALL(getFunctionUnlink) &&
        HALVORA_SMB_CALL(getFunctionRename) && HALVORA_SMB_CALL(getFunctionUtimes) &&
        HALVORA_SMB_CALL(getFunctionOpendir) && HALVORA_SMB_CALL(getFunctionReaddir) &&
        HALVORA_SMB_CALL(getFunctionReaddirPlus) && HALVORA_SMB_CALL(getFunctionReaddirPlus2) &&
        HALVORA_SMB_CALL(getFunctionClosedir) && HALVORA_SMB_CALL(getFunctionPurgeCachedServers);
#undef HALVORA_SMB_CALL
    if (loaded.ok) c.threads = GiveThreadFunctions(library);
    return loaded;
}

}  // namespace

const SmbLibrary* LoadSmbLibrary(std::string& why) {
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        why = loaded.why;
        return nullptr;
    }
    return &loaded.calls;
}

}  // namespace halvora
