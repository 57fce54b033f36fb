#pragma once
// The security wizard's field that names the credentials file for the
// share. The settings it writes can be read by everyone who runs Halvora,
// so the field takes the path of a file on the workstations and never the
// login itself: the user name and password stay in that file.

#include <string_view>

namespace halvora {

// Whether the typed text is a login rather than the path of a credentials
// file: it holds a line of such a file (username=, password=, domain=, in
// any case and with blanks before the "="), a line break, or, as the
// settings reader takes it (blanks and quotes around it dropped), does not
// start with "/" or "~/", so it is no file a workstation's run could open.
bool LooksLikeLoginNotPath(std::string_view typed);

}  // namespace halvora
