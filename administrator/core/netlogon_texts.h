#pragma once
// What the logon launcher wizard reads from the language file.

#include <string>
#include <vector>

namespace halvora::admin {

inline constexpr int kNetlogonSteps = 6;

// Every key of section ADMINISTRATOR that TNewNetlogon_Form and its frame read.
std::vector<std::string> NetlogonKeys();

}  // namespace halvora::admin
