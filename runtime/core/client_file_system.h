#pragma once
// Whether a folder's files are kept by a client of a server (a share mounted
// by the kernel's SMB client or by a FUSE program such as smbnetfs, an NFS
// mount) rather than by a file system of this computer's own disks. Such a
// client, not the kernel, decides when a closed file's handle goes back to
// the server and how a rename over a file is done.

#include <string>

namespace halvora {

// From a statfs f_type.
bool IsClientFileSystem(unsigned long fileSystemType);
// For the folder open on fd, or at `folder` ("" for the current one); true
// when the system does not tell, as what holds for a client holds for a
// local disk too.
bool IsOnClientFileSystem(int folderFd);
bool IsOnClientFileSystem(const std::string& folder);

}  // namespace halvora
