#pragma once
// Helpers shared by the Administrator's tests (no Qt; the window tests add
// admin_window_support.h).

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "administrator/core/admin_texts.h"
#include "common/core/ascii.h"
#include "common/core/ini_file.h"
#include "common/core/language.h"
#include "common/core/platform.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin::test {

// The Language.ini delivered with the programs (data/Language.ini).
inline std::string DeliveredLanguageIni() {
    return halvora::test::ReadFile(halvora::test::SourceDir() + "/data/Language.ini");
}

// The keys of a window that are not in section ADMINISTRATOR of the given
// Language.ini bytes, or whose value there is empty.
inline std::vector<std::string> KeysMissingFrom(const std::string& languageIni,
                                                const std::vector<std::string>& keys) {
    IniFile ini = IniFile::Parse(languageIni);
    std::vector<std::string> missing;
    for (const std::string& key : keys) {
        std::optional<std::string> value = ini.Value(kAdminSection, key);
        if (!value || value->empty()) missing.push_back(key);
    }
    return missing;
}

// The keys of the list that the delivered Language.ini lacks (or leaves empty).
inline std::vector<std::string> KeysMissingFromDelivered(const std::vector<std::string>& keys) {
    return KeysMissingFrom(DeliveredLanguageIni(), keys);
}

// The delivered Language.ini with only the listed keys left in section
// ADMINISTRATOR; the other sections stay whole.
inline std::string DeliveredWithListedTextsOnly(const std::vector<std::string>& keys) {
    std::set<std::string> listed;
    for (const std::string& key : keys) listed.insert(UpperCase(key));
    std::istringstream lines(DeliveredLanguageIni());
    std::string kept;
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        std::string body = line;
        if (!body.empty() && body.back() == '\r') body.pop_back();
        const std::string trimmed = Trim(body);
        if (StartsWith(trimmed, "[")) {
            section = UpperCase(trimmed);
        } else if (section == "[" + std::string(kAdminSection) + "]") {
            size_t equals = trimmed.find('=');
            if (equals != std::string::npos &&
                !listed.contains(UpperCase(Trim(trimmed.substr(0, equals))))) {
                continue;
            }
        }
        kept += line + "\n";
    }
    return kept;
}

// Loads the texts of the language file above from folder: a window that reads
// a key the list lacks shows a missing text (kMissingTextMark).
inline bool LoadListedTextsOnly(const std::vector<std::string>& keys, const std::string& folder) {
    halvora::test::WriteFile(folder + "/Language.ini", DeliveredWithListedTextsOnly(keys));
    return LoadLanguage(folder);
}

// A platform that records instead of acting; the program folder is a test's.
class RecordingTestPlatform : public Platform {
public:
    std::string ComputerName() override { return computerName; }
    std::string ProgramFolder() override { return programFolder; }
    void Beep() override { ++beeps; }
    bool OpenDocument(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool RequestPowerOff() override { return false; }
    bool StartProgram(const std::string& program, const std::vector<std::string>&,
                      const std::string&) override {
        started.push_back(program);
        return false;
    }

    std::string computerName = "PC07";
    std::string programFolder;
    int beeps = 0;
    std::vector<std::string> opened;
    std::vector<std::string> started;
};

}  // namespace halvora::admin::test
