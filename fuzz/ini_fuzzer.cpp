// Language.ini and its settings block come from a file anyone with write
// access to the program folder can edit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/core/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view content(reinterpret_cast<const char*>(data), size);
    halvora::IniFile ini = halvora::IniFile::Parse(content);
    for (std::string_view section : {"MAIN_FORM", "STARTER", "LOGING", "", "["}) {
        for (std::string_view key : {"INFO_1", "BACKUP_COUNTER", "", "="}) {
            if (auto value = ini.Value(section, key)) {
                if (value->size() > halvora::IniFile::kMaxValueLength) std::abort();
            }
        }
    }
    return 0;
}
