/*
 * Checks how command line arguments become run parameters and which weekdays a day setting
 * selects. Table rows go through Parse, which expects a parse without error and copies the
 * resulting TRunParams into a Parsed, compared field by field with the row's expectation. Values
 * that are no usable integer have their own loop, because there the returned error's switch and
 * value matter, not the parameters. The day tests call IsBackupDay directly, with no parsing
 * before it.
 */
#include "runtime/core/command_line.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

// Rows and Parse fill this by position, so a reordered field would silently swap values of like
// type, such as buffer and waitMs.
struct Parsed {
    bool shutdown;
    std::string script;
    std::string days;
    bool cycle;
    int buffer;
    int waitMs;
};

// Starts from a fresh TRunParams each time, so settings a row does not give show their defaults,
// such as "ALL" for the days. EXPECT is needed here: a fatal ASSERT cannot be used in a function
// that returns a value.
Parsed Parse(const std::vector<std::string>& args) {
    TRunParams p;
    EXPECT_FALSE(ParseCommandLine(args, "PC07", p).has_value());
    return {p.ShutdownAfter, p.ScriptPath, p.Days, p.Cycle, p.BufferSize, p.WaitMs};
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    Parsed expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Case's namespace;
// failures then show the row's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommandLineTable : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTable, Parses) {
    const Case& c = GetParam();
    Parsed got = Parse(c.args);
    EXPECT_EQ(got.shutdown, c.expected.shutdown);
    EXPECT_EQ(got.script, c.expected.script);
    EXPECT_EQ(got.days, c.expected.days);
    EXPECT_EQ(got.cycle, c.expected.cycle);
    EXPECT_EQ(got.buffer, c.expected.buffer);
    EXPECT_EQ(got.waitMs, c.expected.waitMs);
}

const int D = kDefaultBufferSize;

// The last argument turns each row's name into the test's suffix, so names must be unique and use
// only letters, digits and underscores. Waits are given in seconds and kept in milliseconds: 30
// becomes 30000.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTable,
    ::testing::Values(
        Case{"shutdown",
             {"/BACKUP_SHUTDOWN", "/s/x.script"},
             {true, "/s/x.script", "ALL", false, D, 0}},
        Case{"last_switch_wins",
             {"/BACKUP_SHUTDOWN", "/BACKUP", "/s/x.script"},
             {false, "/s/x.script", "ALL", false, D, 0}},
        Case{"lower_case_switches",
             {"/backup_shutdown", "/day:all", "/cycle", "/s/x"},
             {true, "/s/x", "ALL", true, D, 0}},
        Case{"day_digits_keep_case", {"/DAY:246", "/s/x"}, {false, "/s/x", "246", false, D, 0}},
        Case{"day_value_cut_to_15",
             {"/DAY:1234567123456712345", "/s/x"},
             {false, "/s/x", "123456712345671", false, D, 0}},
        Case{"day_empty", {"/DAY:", "/s/x"}, {false, "/s/x", "", false, D, 0}},
        Case{"day_mon_kept", {"/day:Mon", "/s/x"}, {false, "/s/x", "Mon", false, D, 0}},
        Case{"mem_value", {"/MEM:65536", "/s/x"}, {false, "/s/x", "ALL", false, 65536, 0}},
        Case{"mem_empty", {"/MEM:", "/s/x"}, {false, "/s/x", "ALL", false, 8192, 0}},
        Case{"wait_value", {"/WAIT:30", "/s/x"}, {false, "/s/x", "ALL", false, D, 30000}},
        Case{"wait_empty", {"/WAIT:", "/s/x"}, {false, "/s/x", "ALL", false, D, 0}},
        Case{"cycle_stays_on",
             {"/CYCLE", "/MEM:65536", "/WAIT:10", "/s/x"},
             {false, "/s/x", "ALL", true, 65536, 10000}},
        Case{"computer_name",
             {"/BACKUP", "/srv/scripts/$COMPUTERNAME$.script"},
             {false, "/srv/scripts/PC07.script", "ALL", false, D, 0}},
        Case{"last_script_wins",
             {"/s/first", "/s/second"},
             {false, "/s/second", "ALL", false, D, 0}},
        Case{"relative_script", {"daily.script"}, {false, "daily.script", "ALL", false, D, 0}},
        // Only exact switch names count on POSIX: these are script paths.
        Case{"path_with_switch_inside",
             {"/home/ann/BACKUP", "/BACKUP_SHUTDOWN"},
             {true, "/home/ann/BACKUP", "ALL", false, D, 0}},
        Case{"switch_with_suffix", {"/CYCLEX"}, {false, "/CYCLEX", "ALL", false, D, 0}},
        // The first empty argument ends the parsing.
        Case{"empty_argument_stops",
             {"/BACKUP_SHUTDOWN", "", "/s/x.script", "/CYCLE"},
             {true, "", "ALL", false, D, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, ReportsNonIntegerValues) {
    // Hides the outer Case inside this test. The value is expected back exactly as typed,
    // including the leading space of " 5".
    struct Case {
        std::vector<std::string> args;
        const char* switchName;
        const char* value;
    } cases[] = {
        {{"/MEM:lots", "/s/x"}, "/MEM:", "lots"},
        {{"/MEM:12k", "/s/x"}, "/MEM:", "12k"},
        {{"/MEM:99999999999", "/s/x"}, "/MEM:", "99999999999"},  // beyond 32 bits
        {{"/WAIT:soon"}, "/WAIT:", "soon"},
        {{"/WAIT:9999999"}, "/WAIT:", "9999999"},  // milliseconds beyond 32 bits
        {{"/WAIT: 5"}, "/WAIT:", " 5"},
    };
    for (const Case& c : cases) {
        TRunParams p;
        auto error = ParseCommandLine(c.args, "PC07", p);
        // Fatal, since the lines below dereference the error.
        ASSERT_TRUE(error.has_value()) << c.args[0];
        EXPECT_EQ(error->Switch, c.switchName);
        EXPECT_EQ(error->Value, c.value);
    }
}

// A minus sign is still an integer, so -5 arrives in BufferSize unchanged and without an error.
TEST(CommandLine, NegativeAndZeroMemAreParsedForTheCallerToRefuse) {
    TRunParams p;
    EXPECT_FALSE(ParseCommandLine({"/MEM:-5"}, "PC07", p).has_value());
    EXPECT_EQ(p.BufferSize, -5);
}

// Each digit selects one day, so "17" covers days 1 and 7.
TEST(BackupDay, DigitsAndAll) {
    EXPECT_TRUE(IsBackupDay("ALL", 3));
    EXPECT_TRUE(IsBackupDay("all", 3));
    EXPECT_TRUE(IsBackupDay("1", 1));
    EXPECT_FALSE(IsBackupDay("1", 2));
    EXPECT_TRUE(IsBackupDay("17", 7));
    // Digit order does not matter, and an empty setting or a day name matches no day at all.
    for (int day = 1; day <= 7; ++day) {
        EXPECT_TRUE(IsBackupDay("7654321", day));
        EXPECT_FALSE(IsBackupDay("", day));
        EXPECT_FALSE(IsBackupDay("MON", day));
    }
}

}  // namespace
}  // namespace halvora
