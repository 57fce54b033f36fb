#pragma once
// Computer name lists as the settings block writes them: names each followed
// by ";" (PC01;PC02;). A name is on a list only when a whole entry equals it.

#include <string_view>

namespace halvora {

bool IsOnNameList(std::string_view list, std::string_view name);

}  // namespace halvora
