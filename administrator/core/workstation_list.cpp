/*
 * Keeps allowed and denied computer names together in the order they were added, and filters them
 * by their flag when a list is asked for.
 */
#include "administrator/core/workstation_list.h"

#include "administrator/core/computer_name_rule.h"
#include "common/core/ascii.h"

namespace halvora {

bool BreaksNameList(std::string_view name) { return CheckComputerName(name).has_value(); }

WorkstationAddResult WorkstationList::Add(std::string_view typed, bool denied) {
    const std::string name = Trim(typed);
    if (name.empty()) return WorkstationAddResult::Ignored;
    if (BreaksNameList(name)) return WorkstationAddResult::Refused;
    items_.push_back({UpperCase(name), denied});
    return WorkstationAddResult::Added;
}

void WorkstationList::Remove(size_t index) {
    // An index past the end is ignored, as is any index on an empty list.
    if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

// With PC1 allowed, PC2 denied and PC3 allowed, false gives "PC1;PC3;" and true gives "PC2;". No
// match gives an empty string.
std::string WorkstationList::ListOf(bool denied) const {
    std::string list;
    for (const Workstation& item : items_) {
        if (item.Denied != denied) continue;
        list += item.Name;
        list += ';';
    }
    return list;
}

}  // namespace halvora
