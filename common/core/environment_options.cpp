/*
 * Turns the text of environment variables into typed options. FromVariables applies the rules to
 * plain strings, and Environment feeds it the real variables once and keeps the result.
 */
#include "common/core/environment_options.h"

#include <cstdlib>

namespace halvora {

namespace {
// Decimal digits only, at most kLongestLockWait.
std::optional<std::chrono::milliseconds> Milliseconds(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    long long value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        value = value * 10 + (*c - '0');
        // Checking after each digit keeps value at 600000 or less before the next multiplication,
        // so a long digit string is refused before it can overflow.
        if (value > EnvironmentOptions::kLongestLockWait.count()) return std::nullopt;
    }
    return std::chrono::milliseconds(value);
}
}  // namespace

EnvironmentOptions EnvironmentOptions::FromVariables(const char* nonInteractive,
                                                     const char* starterAutoStart,
                                                     const char* totalsLockWait) {
    EnvironmentOptions options;
    options.nonInteractive = nonInteractive != nullptr && nonInteractive[0] == '1';
    if (starterAutoStart != nullptr) options.starterAutoStart = starterAutoStart;
    options.totalsLockWait = Milliseconds(totalsLockWait);
    return options;
}

const EnvironmentOptions& Environment() {
    // The static is initialised once, even if several threads make the first call together.
    static const EnvironmentOptions options = EnvironmentOptions::FromVariables(
        std::getenv("HALVORA_NONINTERACTIVE"), std::getenv("HALVORA_STARTER_AUTOSTART"),
        std::getenv("HALVORA_TOTALS_LOCK_WAIT_MS"));
    return options;
}

}  // namespace halvora
