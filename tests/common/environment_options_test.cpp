/*
 * Checks how three variables, passed in as plain strings or null, become options, so the test does
 * not depend on the environment it runs in.
 */
#include "common/core/environment_options.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

using std::chrono::milliseconds;

TEST(EnvironmentOptions, OneRuleForEachVariable) {
    // wait tells 0 from no value: "0" gives a wait of 0 ms, while a text that is refused gives
    // nullopt. The bound is inclusive, so 600000 is kept and 600001 is not.
    struct Case {
        const char *nonInteractive, *autoStart, *lockWait;
        bool unattended;
        std::string script;
        std::optional<milliseconds> wait;
    } cases[] = {
        {nullptr, nullptr, nullptr, false, "", std::nullopt},
        {"1", "Daily", "2500", true, "Daily", milliseconds(2500)},
        {"10", "", "0", true, "", milliseconds(0)},
        {"0", nullptr, "600000", false, "", milliseconds(600000)},
        // A wait that is not a plain number of milliseconds, or longer than
        // the longest allowed, leaves the program's own bound.
        {"", nullptr, "600001", false, "", std::nullopt},
        {nullptr, nullptr, "-5", false, "", std::nullopt},
        {nullptr, nullptr, "2s", false, "", std::nullopt},
        {nullptr, nullptr, "", false, "", std::nullopt},
        {nullptr, nullptr, "99999999999999999999999", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The wait labels the row, and a null one needs a substitute text to be printed.
        SCOPED_TRACE(c.lockWait ? c.lockWait : "unset");
        EnvironmentOptions options =
            EnvironmentOptions::FromVariables(c.nonInteractive, c.autoStart, c.lockWait);
        EXPECT_EQ(options.nonInteractive, c.unattended);
        EXPECT_EQ(options.starterAutoStart, c.script);
        EXPECT_EQ(options.totalsLockWait, c.wait);
    }
}

}  // namespace
}  // namespace halvora
