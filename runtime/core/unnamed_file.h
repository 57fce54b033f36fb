#pragma once
// A new file written without a name and named once it is complete
// (O_TMPFILE and linkat). Until then no name in the folder shows it: a kill
// or a power loss in the middle leaves nothing behind, not even a temporary
// file, and the name never holds part of the content.

#include <sys/types.h>

namespace halvora {

// False when files opened without a name cannot be named afterwards in this
// process (no /proc and no right to link by descriptor).
bool UnnamedFilesUsable();

// A new file without a name in the folder open on folderFd, open for
// writing; -1 with errno set when the file system does not have them
// (EOPNOTSUPP, EISDIR, EINVAL) or refuses a new file.
int OpenUnnamedFile(int folderFd, mode_t mode);

// True for an errno of OpenUnnamedFile that says the file system cannot do
// it at all (rather than refusing this one file).
bool UnnamedFilesUnsupported(int error);

// Gives the unnamed file open on fd the name `name` in the folder open on
// folderFd. 0, or the errno: EEXIST when the name is taken (it is never
// replaced).
int NameUnnamedFile(int fd, int folderFd, const char* name);

}  // namespace halvora
