#pragma once
// The two figures of the totals file: megabytes and files copied by all runs.

#include <cstdint>
#include <string>
#include <string_view>

namespace halvora {

struct Totals {
    std::int64_t Megabytes = 0;
    std::int64_t Files = 0;
    bool operator==(const Totals&) const = default;
};

// The value of one totals line: a whole number (blanks around it allowed);
// anything else, or a missing line, counts as 0.
std::int64_t TotalsLineValue(std::string_view line);

// The figures of a totals file's content (a missing line counts as 0).
Totals ParseTotals(std::string_view content);

// The file's content: the two lines with CR LF.
std::string FormatTotals(const Totals& totals);

}  // namespace halvora
