#include "name_list.h"

namespace halvora {

bool IsOnNameList(std::string_view list, std::string_view name) {
    size_t start = 0;
    while (true) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos) return false;  // text after the last ";" is no entry
        if (list.substr(start, end - start) == name) return true;
        start = end + 1;
    }
}

}  // namespace halvora
