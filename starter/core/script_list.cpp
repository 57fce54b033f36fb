/*
 * Turns a folder into the list of scripts this computer may pick, plus lines about scripts that
 * cannot be listed. ListScripts collects the files, groups them by upper-cased name, drops
 * colliding groups and names unfit for a key, and only then asks the per-script rules. Unlisted
 * lines are produced before visibility is considered, so they cover scripts hidden from this
 * computer too. Both results are sorted at the end, which makes them independent of the
 * directory's order.
 */
#include "starter/core/script_list.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/core/ascii.h"
#include "common/core/language.h"
#include "common/core/name_list.h"

namespace halvora {

namespace {
// Compared as an unsigned byte: where char is signed, the bytes of a UTF-8 letter are negative and
// would pass as smaller than 0x20.
bool IsControl(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// A file name as one readable line: control characters as \xNN.
std::string Quoted(std::string_view fileName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : fileName) {
        if (IsControl(c)) {
            unsigned char byte = static_cast<unsigned char>(c);
            out += "\\x";
            // High digit first: a line feed, 0x0A, gives 0 and then A, so it is written \x0A.
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

struct ScriptFile {
    std::string Name;
    std::string FileName;
};

// Every file of the folder whose name makes a script name, in listing order.
std::vector<ScriptFile> ScriptFilesOf(const std::string& folder, std::string_view extension) {
    namespace fs = std::filesystem;
    std::vector<ScriptFile> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // Errors go to ec instead of being thrown. A failure midway ends the loop and keeps the files
    // found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as no directory and goes on to the name test.
        if (it->is_directory(typeError)) continue;
        std::string fileName = it->path().filename().string();
        std::string name = ScriptNameOf(fileName, extension);
        if (!name.empty()) files.push_back({std::move(name), std::move(fileName)});
    }
    return files;
}

// Takes its own copy of the pointers to sort, so the caller's group keeps its order. The group
// must not be empty, as its first name supplies the key shown: Daily and daily give SC_DAILY_...
// in the line.
std::string CollisionLine(std::vector<const ScriptFile*> group) {
    std::sort(group.begin(), group.end(),
              [](const ScriptFile* a, const ScriptFile* b) { return a->FileName < b->FileName; });
    std::string line = "scripts ";
    for (size_t i = 0; i < group.size(); ++i) {
        if (i > 0) line += ", ";
        line += Quoted(group[i]->FileName);
    }
    line +=
        " are not listed: their names differ only in letter case, so they would share the "
        "keys " +
        ScriptKey(group.front()->Name, "...") +
        "; rename them so that no two differ only in letter case";
    return line;
}
}  // namespace

// With extension "TXT", "Daily.txt" has the tail ".txt", which matches ".TXT" without regard to
// case, and "Daily" is returned in its own case.
std::string ScriptNameOf(std::string_view fileName, std::string_view extension) {
    std::string suffix = ".";
    suffix += extension;
    if (fileName.size() <= suffix.size()) return {};  // ".script" alone names no script
    std::string_view tail = fileName.substr(fileName.size() - suffix.size());
    if (!EqualsNoCase(tail, suffix)) return {};
    return std::string(fileName.substr(0, fileName.size() - suffix.size()));
}

// Only the first unfit character is reported, and the placeholder is looked for after all
// characters have passed.
std::string UnlistableNameReason(std::string_view scriptName) {
    for (char c : scriptName) {
        if (c == '=' || c == ';' || c == '[' || c == ']') {
            return std::string("its name holds \"") + c +
                   "\", so no SC_<NAME>_ALLOW or SC_<NAME>_DENY key can be written for it";
        }
        if (IsControl(c)) {
            return "its name holds a control character, so no SC_<NAME>_ALLOW or SC_<NAME>_DENY "
                   "key can be written for it";
        }
    }
    // Exact case, as the runtime replaces it.
    if (scriptName.find(kComputerNamePlaceholder) != std::string_view::npos) {
        return "its name holds \"$COMPUTERNAME$\", which the runtime would replace by the "
               "computer name and so run another script than the one checked";
    }
    return {};
}

bool IsScriptVisible(std::string_view scriptName, const StarterSettings& settings,
                     std::string_view computerName) {
    // A deny value is taken as a list even when it begins with "PARROR": a
    // missing key's default text names no computer, and a list that really
    // begins with such a name must still deny.
    if (IsOnNameList(SettingText(ScriptKey(scriptName, "DENY")), computerName)) {
        return false;
    }
    std::string allow = SettingText(ScriptKey(scriptName, "ALLOW"));
    // An allow value with the missing mark is default text, not a list, so it must not admit a
    // computer whose name happens to appear in it.
    if (!IsMissingForStarter(allow) && IsOnNameList(allow, computerName)) return true;
    return settings.NotSecureAllowed();
}

ScriptListing ListScripts(const std::string& folder, const StarterSettings& settings,
                          std::string_view computerName) {
    std::vector<ScriptFile> files = ScriptFilesOf(folder, settings.ScriptExtension);

    // Names that read the same keys, found among all scripts, whoever may see them.
    std::map<std::string, std::vector<const ScriptFile*>> byKey;
    // The map holds pointers into files, so that vector must not grow or be reordered while byKey
    // is in use.
    for (const ScriptFile& file : files) byKey[UpperCase(file.Name)].push_back(&file);

    ScriptListing listing;
    for (const auto& [key, group] : byKey) {
        if (group.size() > 1) listing.Unlisted.push_back(CollisionLine(group));
    }
    for (const ScriptFile& file : files) {
        // Already reported as a group above. A name that both collides and holds an unfit
        // character therefore gets the collision line alone.
        if (byKey[UpperCase(file.Name)].size() > 1) continue;
        std::string reason = UnlistableNameReason(file.Name);
        if (!reason.empty()) {
            listing.Unlisted.push_back("script " + Quoted(file.FileName) +
                                       " is not listed: " + reason + "; rename the file");
            continue;
        }
        if (IsScriptVisible(file.Name, settings, computerName)) {
            listing.Scripts.push_back({file.Name, file.FileName});
        }
    }
    // Collisions are gone by now, so no two entries compare equal and the order is fully
    // determined.
    std::sort(listing.Scripts.begin(), listing.Scripts.end(),
              [](const ScriptEntry& a, const ScriptEntry& b) {
                  return UpperCase(a.Name) < UpperCase(b.Name);
              });
    std::sort(listing.Unlisted.begin(), listing.Unlisted.end());
    return listing;
}

}  // namespace halvora
