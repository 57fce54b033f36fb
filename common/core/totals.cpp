/*
 * Turns the totals file's content into two figures and back, by line position: "12\r\n345\r\n"
 * gives Megabytes 12 and Files 345. Further lines are ignored, and an unreadable first line
 * becomes 0 without shifting the second.
 */
#include "common/core/totals.h"

#include "common/core/ascii.h"
#include "common/core/text_file.h"

namespace halvora {

std::int64_t TotalsLineValue(std::string_view line) {
    long long value = 0;
    if (!ParseInt64(Trim(line), value)) return 0;
    return value;
}

Totals ParseTotals(std::string_view content) {
    Totals totals;
    std::vector<std::string> lines = SplitLines(content);
    if (lines.size() > 0) totals.Megabytes = TotalsLineValue(lines[0]);
    if (lines.size() > 1) totals.Files = TotalsLineValue(lines[1]);
    return totals;
}

std::string FormatTotals(const Totals& totals) {
    return std::to_string(totals.Megabytes) + "\r\n" + std::to_string(totals.Files) + "\r\n";
}

}  // namespace halvora
