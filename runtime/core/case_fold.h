#pragma once
// Names as a destination that ignores case sees them (SMB shares, vfat,
// exfat, casefolded ext4 folders): two names are one there when their folded
// forms are equal.

#include <string>
#include <string_view>

namespace halvora {

// The name with every letter folded to one case. A valid UTF-8 name folds
// ASCII and the Unicode simple case folding of the Latin, Greek, Cyrillic,
// Armenian and full-width letters; a name that is not valid UTF-8 folds its
// ASCII letters only, since no share can read the rest as letters either.
std::string FoldCase(std::string_view name);

}  // namespace halvora
