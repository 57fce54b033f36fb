#include "runtime/core/smb_library.h"

#include <dlfcn.h>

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
        HALVORA_SMB_CALL(getFunctionReaddirPlus2) && HALVORA_SMB_CALL(getFunctionClosedir);
#undef HALVORA_SMB_CALL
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
