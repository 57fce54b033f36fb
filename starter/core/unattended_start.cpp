#include "starter/core/unattended_start.h"

namespace halvora {

bool NobodyCanChoose(const char* nonInteractive, const char* autoStart) {
    // The same test as the message boxes make, so "unattended" means one thing.
    bool unattended = nonInteractive != nullptr && nonInteractive[0] == '1';
    bool scriptNamed = autoStart != nullptr && autoStart[0] != '\0';
    return unattended && !scriptNamed;
}

}  // namespace halvora
