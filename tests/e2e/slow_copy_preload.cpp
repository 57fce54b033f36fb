// Loaded into the runtime with LD_PRELOAD by tests that must act while a copy
// is under way: every step of the kernel's copy waits a moment first. The
// program starts its copy before its window exists, so on a busy machine a
// plain copy can be over before the window can be clicked.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

extern "C" ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset,
                                   size_t size, unsigned int flags) {
    using Real = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "copy_file_range"));
    static const useconds_t pause = [] {
        const char* value = std::getenv("HALVORA_TEST_COPY_STEP_PAUSE_US");
        return static_cast<useconds_t>(value != nullptr ? std::atoi(value) : 2000);
    }();
    ::usleep(pause);
    return real(in, inOffset, out, outOffset, size, flags);
}
