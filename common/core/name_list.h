#pragma once
// Computer name lists of the settings block (SECURE_ALLOW, SECURE_DENY and the
// per-script SC_<NAME>_ALLOW / SC_<NAME>_DENY), compared the way
// administrators really write them: the security wizard writes "PC01;PC02;",
// people editing by hand write "pc01; PC02" just as well, and every form must
// mean the same computers, or a deny list would let through the very machine
// it names.
//
// The rule, for every list:
//  - entries are the texts between the ";" separators; the last one counts
//    with or without its ";";
//  - blanks, tabs and no-break spaces around an entry are ignored, and
//    double quotes are no part of a name; an entry left empty names nobody;
//  - letters of every alphabet are compared without regard to case, on the
//    list and in the name (name_compare.h: UTF-8, else Windows-1252).
// A computer is on a list when one whole entry equals its name: PC1 is on
// "PC11;PC1;" but not on "PC11;" or "XPC1;".

#include <string>
#include <string_view>
#include <vector>

namespace halvora {

// The list's entries trimmed of blanks, a-z upper-cased, empty ones left
// out, in the list's order. Writing them back each followed by ";"
// gives the list in the form the security wizard writes.
std::vector<std::string> NameListEntries(std::string_view list);

// Whether the computer name is on the list by the rule above.
bool IsOnNameList(std::string_view list, std::string_view name);

}  // namespace halvora
