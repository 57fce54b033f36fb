#pragma once
// Helpers shared by the Administrator's tests (no Qt; the window tests add
// admin_window_support.h).

#include <string>
#include <vector>

#include "administrator/core/admin_texts.h"
#include "common/core/platform.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin::test {

// The Language.ini delivered with the programs (data/Language.ini).
inline std::string DeliveredLanguageIni() {
    return halvora::test::ReadFile(halvora::test::SourceDir() + "/data/Language.ini");
}

// The keys of the list that the delivered Language.ini lacks (or leaves empty).
inline std::vector<std::string> KeysMissingFromDelivered(const std::vector<std::string>& keys) {
    return KeysMissingFrom(DeliveredLanguageIni(), keys);
}

// The keys looked up since the last ForgetKeysLookedUp that are not in the list.
inline std::vector<std::string> KeysReadButNotListed(const std::vector<std::string>& listed) {
    std::vector<std::string> extra;
    for (const std::string& key : KeysLookedUp()) {
        bool found = false;
        for (const std::string& l : listed) found = found || l == key;
        if (!found) extra.push_back(key);
    }
    return extra;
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
