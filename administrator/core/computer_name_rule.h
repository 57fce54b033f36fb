#pragma once
// Which names a workstation list may hold: only names a computer can have,
// so no entry of a deny list is one that can never match. The rule is
// Windows' NetBIOS computer name rule: at most 15 characters, none of them a
// blank, a control character, a no-break space or one of . " \ / : * ? < > |
// ; =. A full network name (pc07.office.lan) is the one mistake worth its
// own hint: the lists take the computer name, PC07.

#include <optional>
#include <string>
#include <string_view>

namespace halvora {

inline constexpr size_t kMaxComputerNameLength = 15;

enum class ComputerNameProblemKind {
    TooLong,             // more than 15 characters
    ForbiddenCharacter,  // Character is the first one that no computer name holds
    NetworkName,         // a full DNS name; Hint is the computer name it starts with
};

struct ComputerNameProblem {
    ComputerNameProblemKind Kind = ComputerNameProblemKind::ForbiddenCharacter;
    std::string Name;       // the name as typed
    std::string Character;  // shown: the character itself in quotes, or U+XXXX when invisible
    std::string Hint;       // the computer name of a network name, upper case

    bool operator==(const ComputerNameProblem&) const = default;
};

// Nothing when a computer can have the name (the name as typed, one entry).
std::optional<ComputerNameProblem> CheckComputerName(std::string_view name);

// The first entry of a per-script field ("PC01;PC02", blanks around the
// entries allowed) that no computer can have; empty entries are skipped.
std::optional<ComputerNameProblem> CheckComputerNameField(std::string_view field);

}  // namespace halvora
