#pragma once
// Deleting a file or a whole folder tree, as the destination side of a
// synchronising job needs it.

#include <functional>
#include <string>

#include "runtime/core/file_id.h"

namespace halvora {

// Deletes a file, or a folder with its whole content. Never follows a
// symbolic link (a link is removed, not what it points to) and never goes
// into another mounted file system. True when everything was deleted.
bool ShellDelete(const std::string& path);

// The same, but the folder `keep` (the job's source root) and everything in
// it are left alone; meeting it makes the deletion fail.
bool ShellDeleteKeeping(const std::string& path, const FileId& keep);

// Deletes the entry `name` of the folder open on parentFd without leaving
// `place` (a folder on another file system or mount makes it fail), keeping
// `keep` when given.
// `pass` is called between the entries of a folder; when it returns false
// the deletion stops there and fails.
bool ShellDeleteAt(int parentFd, const std::string& name, const DeviceAndMount& place,
                   const FileId* keep, const std::function<bool()>& pass = {});

}  // namespace halvora
