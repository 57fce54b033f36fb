#include "administrator/core/workstation_list.h"

#include "common/core/ascii.h"

namespace halvora {

bool BreaksNameList(std::string_view name) {
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == ';' || c == '=' || u <= 0x20 || u == 0x7f) return true;
    }
    return false;
}

WorkstationAddResult WorkstationList::Add(std::string_view typed, bool denied) {
    if (typed.empty()) return WorkstationAddResult::Ignored;
    if (BreaksNameList(typed)) return WorkstationAddResult::Refused;
    items_.push_back({UpperCase(typed), denied});
    return WorkstationAddResult::Added;
}

void WorkstationList::Remove(size_t index) {
    if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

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
