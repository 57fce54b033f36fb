#include "runtime/launcher/window_library.h"

#include <dlfcn.h>
#include <unistd.h>

namespace halvora {

bool WindowLibraryPresent(const std::string& programFolder) {
    return ::access((programFolder + kWindowLibraryFile).c_str(), R_OK) == 0;
}

WindowLibrary LoadWindowLibrary(const std::string& programFolder) {
    WindowLibrary library;
    // By its full path in the program's own folder, never by a search.
    std::string path = programFolder + kWindowLibraryFile;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        library.error = error != nullptr ? error : path + ": cannot be loaded";
        return library;
    }
    // Never unloaded: Qt's own teardown runs at the program's exit.
    library.entry = reinterpret_cast<WindowEntry>(::dlsym(handle, kWindowEntryName));
    if (library.entry == nullptr) library.error = path + ": no entry " + kWindowEntryName;
    return library;
}

}  // namespace halvora
