#pragma once
// A program folder whose Language.ini ends in a given settings block, for the
// Starter's core tests.

#include <stdexcept>
#include <string>

#include "common/core/language.h"
#include "starter/core/starter_settings.h"
#include "tests/support/temp_dir.h"

namespace halvora::test {

class StarterBlock {
public:
    // Writes <temp>/program/Language.ini with the block after the marker and
    // loads it, on the given computer.
    StarterSettings Load(const std::string& block, const std::string& computerName = "PC07") {
        WriteFile(program() + "Language.ini",
                  "[MAIN_FORM]\r\nINFO_1=x\r\n[STARTER]\r\nTITLE=Starter\r\n"
                  "; -- SECURITY INFORMATION --\r\n\r\n" +
                      block);
        if (!LoadLanguage(program())) throw std::runtime_error("language file not loaded");
        return ReadStarterSettings(program(), computerName);
    }
    ~StarterBlock() { FreeLanguage(); }

    // The Starter's folder, ending in "/".
    std::string program() const { return dir / "program/"; }

    TempDir dir;
};

}  // namespace halvora::test
