/*
 * Works on open folder descriptors and names below them, so only OpenRoot takes a whole path. A
 * new file comes from CreateUnnamed or CreateFile, is filled at its own position by CopyIn or
 * Write, and gets its final name through NameUnnamed or Rename. The class has no fields: the
 * caller keeps the descriptors and closes them.
 */
#pragma once
// The destination on a file system the kernel mounts: a local disk, or a
// share mounted by a kernel or FUSE client.

#include "runtime/core/destination.h"

namespace halvora {

class PosixDestination final : public Destination {
public:
    // `created` tells of the last folder of the path alone, as each step overwrites it.
    int OpenRoot(const std::string& path, bool create, mode_t mode, bool& created) override;
    int OpenFolder(int parent, const char* name) override;
    // The bits are set by fchmod, so the umask has no say, and the owner's are added: 0055 gives
    // 0755.
    int MakeFolder(int parent, const char* name, mode_t mode) override;
    bool List(int folder, std::vector<std::string>& names) override;
    bool ListLooked(int folder, std::vector<ListedName>& entries) override;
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
    bool SetModeAt(int folder, const char* name, mode_t mode) override;
    void CloseFolder(int folder) override;

    int CreateUnnamed(int folder, mode_t mode) override;
    int NameUnnamed(int file, int folder, const char* name) override;
    int CreateFile(int folder, const char* name, mode_t mode) override;
    // May copy less than `size`, and gives 0 at the source's end; both positions move on.
    ssize_t CopyIn(int source, int file, size_t size) override;
    // A 512 KiB write ending at 1.25 MiB starts the disk on the first 1 MiB.
    size_t Write(int file, const char* data, size_t size) override;
    bool Seek(int file, off_t offset) override;
    bool SetSize(int file, off_t size) override;
    bool SetTimes(int file, const timespec times[2]) override;
    bool SetMode(int handle, mode_t mode) override;
    bool LookAt(int handle, struct stat& st) override;
    bool Close(int file) override;

    int OpenToRead(int folder, const char* name) override;
    ssize_t Read(int file, char* data, size_t size) override;
    int OpenToAppend(int folder, const char* name, mode_t mode) override;
};

}  // namespace halvora
