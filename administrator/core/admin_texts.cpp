/*
 * Supplies the Administrator's window texts by key and joins help page names to the program
 * folder.
 */
#include "administrator/core/admin_texts.h"

#include "common/core/language.h"

namespace halvora::admin {

std::string AdminText(std::string_view key) { return LangText(kAdminSection, key); }

std::string HelpPagePath(const std::string& programFolder, std::string_view page) {
    std::string path = programFolder;
    // An empty folder gets the slash too, so the path then starts at the root: "/HELP/index.htm".
    if (path.empty() || path.back() != '/') path += '/';
    path += "HELP/";
    path += page;
    return path;
}

}  // namespace halvora::admin
