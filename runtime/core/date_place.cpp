/*
 * Turns a yes-or-no test for a client file system, by type number or by open folder, into the
 * date's place.
 */
#include "runtime/core/date_place.h"

#include "runtime/core/client_file_system.h"

namespace halvora {

DatePlace DatePlaceFor(unsigned long fileSystemType) {
    return IsClientFileSystem(fileSystemType) ? DatePlace::AfterRename : DatePlace::OnOpenFile;
}

DatePlace DatePlaceOf(int folderFd) {
    return IsOnClientFileSystem(folderFd) ? DatePlace::AfterRename : DatePlace::OnOpenFile;
}

}  // namespace halvora
