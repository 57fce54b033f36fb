#include "runtime/launcher/window_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "runtime/core/build_stamp.h"
#include "runtime/launcher/library_file.h"

namespace halvora {

bool WindowLibraryPresent(const std::string& programFolder) {
    return ::access((programFolder + kWindowLibraryFile).c_str(), R_OK) == 0;
}

WindowLibrary LoadWindowLibrary(const std::string& programFolder) {
    WindowLibrary library;
    // By its full path in the program's own folder, never by a search.
    std::string path = programFolder + kWindowLibraryFile;
    library.error = WhyNotLoadable(path);
    if (!library.error.empty()) return library;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        library.error = error != nullptr ? error : path + ": cannot be loaded";
        return library;
    }
    // Never unloaded, even when refused: Qt's own teardown runs at the
    // program's exit, and a refused library may have started threads.
    const auto* stamp = static_cast<const char*>(::dlsym(handle, kWindowStampName));
    if (stamp == nullptr || std::strcmp(stamp, CoreBuildStamp()) != 0) {
        library.error = path + " is of another build (" + (stamp != nullptr ? stamp : "no stamp") +
                        ", the program is " + CoreBuildStamp() + ")";
        return library;
    }
    library.entry = reinterpret_cast<WindowEntry>(::dlsym(handle, kWindowEntryName));
    if (library.entry == nullptr) library.error = path + ": no entry " + kWindowEntryName;
    return library;
}

}  // namespace halvora
