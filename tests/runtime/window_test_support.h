#pragma once
// Helpers of the runtime's window tests: the delivered texts and waiting for
// a condition while the event loop runs.

#include <string>

#include "common/core/language.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/process.h"

namespace halvora::test {

// Loads build/bin/Language.ini, the texts the programs are delivered with.
inline bool LoadDeliveredLanguage() { return LoadLanguage(BinDir()); }

}  // namespace halvora::test
