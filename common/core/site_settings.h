#pragma once
// Which file holds the site's settings block. Texts belong to the program and
// settings to the site: a settings.ini beside Language.ini holds the block
// (in its section STARTER) and wins over the block in Language.ini, so an
// update may replace Language.ini with new texts and keep the site's rules.
// Without it, the block in Language.ini counts, as in a program folder that
// has only that file. The package links /opt/halvora/settings.ini to its
// configuration file /etc/halvora/settings.ini.

#include <string>
#include <string_view>

namespace halvora {

inline constexpr std::string_view kSiteSettingsFileName = "settings.ini";

// <programFolder>/settings.ini when that name exists there, else
// <programFolder>/Language.ini. A settings.ini that cannot be read (a link
// that leads nowhere, a folder, no permission) is still the one named: the
// rules it should hold are unknown, and those of Language.ini are never
// taken in their place.
std::string SettingsFilePath(const std::string& programFolder);

// True when the program folder has a settings.ini of its own (see above).
bool HasSiteSettingsFile(const std::string& programFolder);

// Where a new settings block for this program folder is written: the file
// its settings.ini really is (the package's link leads to /etc), or empty
// when the folder has no settings.ini.
std::string SiteSettingsWriteTarget(const std::string& programFolder);

}  // namespace halvora
