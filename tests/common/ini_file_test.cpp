/*
 * Checks the INI reader against one sample text that holds lines for the lookup rules, with a
 * table of section, key and expected value run as separate tests. Further tests cover the length
 * limit, the byte order mark and line ends, and a missing file.
 */
#include "common/core/ini_file.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

// LATE stands under a second [MAIN_FORM], and dup repeats DUP in other case; the lookups must pass
// over both.
const char* kSample =
    "; a comment = not a key\r\n"
    "orphan=before any section\r\n"
    "[main_form]\r\n"
    "info_1=  Hello world  \r\n"
    "EMPTY=\r\n"
    "Quoted=\"  kept blanks  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"x'\r\n"
    "Equals=a=b=c\r\n"
    "just a line without equals sign\r\n"
    "DUP=first\r\n"
    "dup=second\r\n"
    "  [ OTHER ]  \r\n"
    "Key=other\n"
    "[MAIN_FORM]\r\n"
    "LATE=from a repeated section\r\n";

struct Case {
    const char* section;
    const char* key;
    const char* expected;  // nullptr: missing
};

// GoogleTest finds this function by the type of its argument and uses it to print a row, which
// would otherwise appear as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.section << "/" << c.key; }

class IniRules : public ::testing::TestWithParam<Case> {};

TEST_P(IniRules, LooksUpByTheProfileReaderRules) {
    IniFile ini = IniFile::Parse(kSample);
    const Case& c = GetParam();
    std::optional<std::string> value = ini.Value(c.section, c.key);
    if (c.expected == nullptr) {
        // The message is evaluated only when the check fails, and value then holds something to
        // read.
        EXPECT_FALSE(value.has_value()) << *value;
    } else {
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniRules,
    ::testing::Values(
        Case{"MAIN_FORM", "INFO_1", "Hello world"},  // case-insensitive, trimmed
        Case{"Main_Form", "Info_1", "Hello world"},
        Case{"MAIN_FORM", "EMPTY", ""},  // empty is a value
        Case{"MAIN_FORM", "QUOTED", "  kept blanks  "}, Case{"MAIN_FORM", "SINGLE", "x"},
        Case{"MAIN_FORM", "MISMATCH", "\"x'"},  // quotes must match
        Case{"MAIN_FORM", "EQUALS", "a=b=c"},   // after the first "="
        Case{"MAIN_FORM", "DUP", "first"},      // first key counts
        Case{"MAIN_FORM", "LATE", nullptr},     // first section counts
        Case{"MAIN_FORM", "ORPHAN", nullptr}, Case{"OTHER", "KEY", "other"},  // LF line ends too
        Case{"MAIN_FORM", "; A COMMENT", nullptr}, Case{"NO_SECTION", "INFO_1", nullptr}));

TEST(IniFile, CutsValuesAt2047Characters) {
    // 3000 characters are well past the limit, and the value must come back shortened, not
    // missing.
    std::string longValue(3000, 'v');
    IniFile ini = IniFile::Parse("[S]\nK=" + longValue + "\n");
    EXPECT_EQ(ini.Value("S", "K")->size(), 2047u);
}

TEST(IniFile, NotepadsByteOrderMarkAndOldMacLineEnds) {
    // The first section must not be lost behind a byte order mark, and lone
    // CR line ends must not run the whole file into one line.
    for (const char* content : {"\xEF\xBB\xBF[MAIN_FORM]\r\nINFO_1=Hi\r\n[CYCLE]\r\nMONDAY=Mo\r\n",
                                "[MAIN_FORM]\rINFO_1=Hi\r[CYCLE]\rMONDAY=Mo\r",
                                "\xEF\xBB\xBF[MAIN_FORM]\rINFO_1=Hi\n[CYCLE]\r\nMONDAY=Mo"}) {
        IniFile ini = IniFile::Parse(content);
        EXPECT_EQ(ini.Value("MAIN_FORM", "INFO_1"), "Hi") << content;
        // MONDAY ends the third text without a line end and must still be found. An absent value
        // compares unequal to the text, so it fails the check without being read.
        EXPECT_EQ(ini.Value("CYCLE", "MONDAY"), "Mo") << content;
    }
}

TEST(IniFile, LoadReportsAMissingFile) {
    EXPECT_FALSE(IniFile::Load("/nonexistent/halvora/Language.ini").has_value());
}

}  // namespace
}  // namespace halvora
