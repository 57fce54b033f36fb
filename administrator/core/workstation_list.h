#pragma once
// The workstations that may or may never use the Starter, as the security
// wizard collects them: names upper-cased, each marked allowed or denied.

#include <string>
#include <string_view>
#include <vector>

namespace halvora {

struct Workstation {
    std::string Name;  // upper case (letters a-z only)
    bool Denied = false;

    bool operator==(const Workstation&) const = default;
};

enum class WorkstationAddResult {
    Added,
    Ignored,  // an empty name: nothing to add
    Refused,  // no computer can have the name (computer_name_rule.h)
};

class WorkstationList {
public:
    // Adds the typed name, blanks around it dropped, upper-cased. The same name may be added twice
    // or both allowed and denied, as an administrator may type it.
    WorkstationAddResult Add(std::string_view typed, bool denied);
    // Removes the item at index; an index past the end removes nothing.
    void Remove(size_t index);

    const std::vector<Workstation>& Items() const { return items_; }
    bool Empty() const { return items_.empty(); }

    // The names of one kind in list order, each followed by ";".
    std::string AllowList() const { return ListOf(false); }
    std::string DenyList() const { return ListOf(true); }

private:
    std::string ListOf(bool denied) const;
    std::vector<Workstation> items_;
};

// True when no computer can have the name (computer_name_rule.h): such an
// entry of a list would never match, and a deny list holding it denies nobody.
bool BreaksNameList(std::string_view name);

}  // namespace halvora
