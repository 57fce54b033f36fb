#pragma once
// Samba's client library, loaded the first time a run reaches a share
// without a mount. A run onto a local disk never loads it: it brings about a
// hundred libraries of its own, whose loading would cost every run at start
// what it takes to copy a few hundred small files.
//
// Only the calls the share client makes are looked up; libsmbclient's own
// header gives their types, so a changed signature fails the build.

#include <libsmbclient.h>

#include <string>

namespace halvora {

struct SmbLibrary {
    SMBCCTX* (*new_context)();
    int (*free_context)(SMBCCTX*, int shutdownCtx);
    SMBCCTX* (*init_context)(SMBCCTX*);
    void (*setDebug)(SMBCCTX*, int);
    void (*setTimeout)(SMBCCTX*, int);
    void (*setOptionUserData)(SMBCCTX*, void*);
    void* (*getOptionUserData)(SMBCCTX*);
    void (*setFunctionAuthDataWithContext)(SMBCCTX*, smbc_get_auth_data_with_context_fn);
    void (*setOptionNoAutoAnonymousLogin)(SMBCCTX*, smbc_bool);
    void (*setOptionUseKerberos)(SMBCCTX*, smbc_bool);
    void (*setOptionUseCCache)(SMBCCTX*, smbc_bool);
    void (*setOptionFallbackAfterKerberos)(SMBCCTX*, smbc_bool);

    smbc_open_fn (*getFunctionOpen)(SMBCCTX*);
    smbc_read_fn (*getFunctionRead)(SMBCCTX*);
    smbc_write_fn (*getFunctionWrite)(SMBCCTX*);
    smbc_lseek_fn (*getFunctionLseek)(SMBCCTX*);
    smbc_ftruncate_fn (*getFunctionFtruncate)(SMBCCTX*);
    smbc_fstat_fn (*getFunctionFstat)(SMBCCTX*);
    smbc_close_fn (*getFunctionClose)(SMBCCTX*);
    smbc_stat_fn (*getFunctionStat)(SMBCCTX*);
    smbc_statvfs_fn (*getFunctionStatVFS)(SMBCCTX*);
    smbc_mkdir_fn (*getFunctionMkdir)(SMBCCTX*);
    smbc_rmdir_fn (*getFunctionRmdir)(SMBCCTX*);
    smbc_unlink_fn (*getFunctionUnlink)(SMBCCTX*);
    smbc_rename_fn (*getFunctionRename)(SMBCCTX*);
    smbc_utimes_fn (*getFunctionUtimes)(SMBCCTX*);
    smbc_opendir_fn (*getFunctionOpendir)(SMBCCTX*);
    smbc_readdir_fn (*getFunctionReaddir)(SMBCCTX*);
    smbc_readdirplus_fn (*getFunctionReaddirPlus)(SMBCCTX*);
    smbc_readdirplus2_fn (*getFunctionReaddirPlus2)(SMBCCTX*);
    smbc_closedir_fn (*getFunctionClosedir)(SMBCCTX*);
    smbc_purge_cached_fn (*getFunctionPurgeCachedServers)(SMBCCTX*);

    // Whether the library keeps its per-call state per thread, so that
    // several threads may make requests at once, each on a context of its
    // own; otherwise every request must come from one thread at a time.
    bool threads;
};

// The library, loaded once per process on the first call (safe from any
// thread); null when it is not installed or lacks a call, with the loader's
// reason in `why`.
const SmbLibrary* LoadSmbLibrary(std::string& why);

}  // namespace halvora
