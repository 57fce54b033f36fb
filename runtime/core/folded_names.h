#pragma once
// The names of one folder by their folded form (case_fold.h): which names a
// destination that ignores case takes for one.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/core/case_fold.h"

namespace halvora {

class FoldedNames {
public:
    void Add(std::string name) { names_[FoldCase(name)].push_back(std::move(name)); }
    // The names held that fold like `name`, in the order they were added.
    const std::vector<std::string>& Like(std::string_view name) const {
        auto found = names_.find(FoldCase(name));
        return found == names_.end() ? none_ : found->second;
    }
    // The name is held in another spelling, and not in its own.
    const std::string* OtherSpelling(std::string_view name) const {
        const std::vector<std::string>& like = Like(name);
        for (const std::string& held : like) {
            if (held == name) return nullptr;
        }
        return like.empty() ? nullptr : &like.front();
    }
    // Another name that folds like `name` and is not `name`.
    const std::string* Clash(std::string_view name) const {
        for (const std::string& held : Like(name)) {
            if (held != name) return &held;
        }
        return nullptr;
    }
    void Replace(std::string_view from, const std::string& to) {
        for (std::string& held : names_[FoldCase(from)]) {
            if (held == from) held = to;
        }
    }

private:
    std::unordered_map<std::string, std::vector<std::string>> names_;
    std::vector<std::string> none_;
};

}  // namespace halvora
