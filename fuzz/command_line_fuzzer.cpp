// The runtime's arguments come from logon files and Starter; every byte
// string is a possible argument. NUL bytes separate the arguments here.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);

    halvora::TRunParams params;
    halvora::ParseCommandLine(args, "PC07", params);
    if (params.Days.size() > 15 && params.Days != "ALL") std::abort();
    if (params.WaitMs % 1000 != 0) std::abort();
    for (int day = 1; day <= 7; ++day) halvora::IsBackupDay(params.Days, day);
    return 0;
}
