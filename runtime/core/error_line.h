#pragma once
// The runtime's lines on stderr: "halvora: " and the text, flushed at once,
// so an unattended run leaves what happened in the journal.

#include <string>

namespace halvora {

void ErrorLine(const std::string& text);

}  // namespace halvora
