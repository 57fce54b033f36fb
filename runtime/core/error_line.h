#pragma once
// The runtime's lines on stderr: "halvora: " and the text, flushed at once,
// so an unattended run leaves what happened in the journal.

#include <string>

#include "common/core/export.h"

namespace halvora {

HALVORA_EXPORT void ErrorLine(const std::string& text);

}  // namespace halvora
