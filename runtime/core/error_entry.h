#pragma once
// One row of a run's error list: what the copy thread records and the error
// list window shows.

#include <string>

namespace halvora {

struct TErrorEntry {
    std::string Path;
    std::string OtherPath;
    std::string Message;  // the text, already looked up
};

}  // namespace halvora
