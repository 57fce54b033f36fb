// Runs a program under another computer name, as a second workstation would:
//   halvora_run_as_computer NAME PROGRAM [ARGS...]
// The host name changes in a private UTS namespace only; the program replaces
// this one (same process id), so signals sent to it reach the program.

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s NAME PROGRAM [ARGS...]\n", argv[0]);
        return 125;
    }
    if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(argv[1], std::strlen(argv[1])) != 0) {
        std::perror("halvora_run_as_computer");
        return 126;
    }
    ::execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
