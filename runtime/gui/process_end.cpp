#include "runtime/gui/process_end.h"

#include <unistd.h>

#include <cstdio>

namespace halvora {

bool MayEndWithoutTeardown([[maybe_unused]] bool onScreen) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The leak check runs at the normal end.
    return false;
#else
    return !onScreen;
#endif
}

void EndWithoutTeardown(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace halvora
