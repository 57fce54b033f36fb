#pragma once
// Where a copy's date is set, decided by the destination's file system.
//
// On a local file system the date is set on the open file before it gets its
// name, and read back with the same look at the open file: the name never
// appears with the time of the run, and the path is not looked up twice.
// A network share's server stamps the write time when it closes the write
// handle, and a FUSE client closes that handle only some time after close()
// has returned: a date set before then is overwritten, while the client's
// cache still shows it. There the date is set on the final name after the
// rename (which makes the client finish with the handle) and read back by
// name.

namespace halvora {

enum class DatePlace { OnOpenFile, AfterRename };

// From a statfs f_type.
DatePlace DatePlaceFor(unsigned long fileSystemType);
// For the folder open on fd; AfterRename when the system does not tell.
DatePlace DatePlaceOf(int folderFd);

}  // namespace halvora
