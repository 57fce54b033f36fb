#pragma once
// A program folder whose Language.ini ends in a given settings block, for the
// Starter's core tests.

#include <stdexcept>
#include <string>

#include "language.h"
#include "starter_settings.h"
#include "temp_dir.h"

namespace halvora::test {

class StarterBlock {
public:
    // Writes <temp>/program/Language.ini with the block after the marker and
    // loads it.
    StarterSettings Load(const std::string& block) {
        WriteFile(program() + "Language.ini",
                  "[MAIN_FORM]\r\nINFO_1=x\r\n[STARTER]\r\nTITLE=Starter\r\n"
                  "; -- SECURITY INFORMATION --\r\n\r\n" +
                      block);
        if (!LoadLanguage(program())) throw std::runtime_error("language file not loaded");
        return ReadStarterSettings(program());
    }
    ~StarterBlock() { FreeLanguage(); }

    // The Starter's folder, ending in "/".
    std::string program() const { return dir / "program/"; }

    TempDir dir;
};

}  // namespace halvora::test
