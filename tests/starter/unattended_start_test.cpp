/*
 * Checks when a start has nobody to pick a script, by passing pairs of variable values through
 * EnvironmentOptions::FromVariables and comparing the verdict of NobodyCanChoose.
 */
#include "starter/core/unattended_start.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

TEST(UnattendedStart, OnlyAnUnattendedRunWithoutAScriptEndsAtOnce) {
    struct Case {
        // Null stands for an unset variable and prints as unset on failure; beside "1", an empty
        // autoStart counts the same as null.
        const char* nonInteractive;
        const char* autoStart;
        bool nobodyCanChoose;
    } cases[] = {
        {"1", nullptr, true},      {"1", "", true}, {"1", "Daily", false},
        {nullptr, nullptr, false},  // a user is there to choose
        {"0", nullptr, false},     {"", "", false}, {nullptr, "Daily", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NobodyCanChoose(EnvironmentOptions::FromVariables(c.nonInteractive, c.autoStart)),
                  c.nobodyCanChoose)
            << (c.nonInteractive ? c.nonInteractive : "unset") << " / "
            << (c.autoStart ? c.autoStart : "unset");
    }
}

}  // namespace
}  // namespace halvora
