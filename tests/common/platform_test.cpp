/*
 * Checks how a computer name is derived from a host name, how the POSIX platform finds its folder
 * and starts programs, and how a recording platform wraps another one. The recorder writes effects
 * such as a power-off to a log file and passes questions such as the computer name on to the
 * platform it owns.
 */
#include "common/core/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

TEST(ComputerName, FromHostName) {
    struct Case {
        const char* host;
        const char* expected;
    } cases[] = {
        {"pc07", "PC07"},
        {"pc07.office.example", "PC07"},
        {"Workstation-Number-Twelve", "WORKSTATION-NUM"},
        {"", "ERROR_TAMSEL"},
        {".local", "ERROR_TAMSEL"},
        {"caf\xe9", "CAF\xe9"},  // only a-z are upper-cased
        // Fifteen characters, never half of a UTF-8 one.
        {"abcdefghijklmn\xc3\xa9\xc3\xa9", "ABCDEFGHIJKLMN\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(ComputerNameFromHostName(c.host), c.expected) << c.host;
    // Each of these letters takes two bytes, 30 in all, so a limit of fifteen bytes would cut the
    // eighth in half. The "x" is the sixteenth character and must go.
    std::string fifteenLetters;
    for (int i = 0; i < 15; ++i) fifteenLetters += "\xc3\xa9";
    EXPECT_EQ(ComputerNameFromHostName(fifteenLetters + "x"), fifteenLetters);
}

TEST(PosixPlatform, ProgramFolderEndsInSlashAndHoldsTheProgram) {
    PosixPlatform platform;
    std::string folder = platform.ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Holds only while the test executable is named common_test.
    EXPECT_TRUE(test::Exists(folder + "common_test"));
}

// Inner platform for the recorder tests. Its effects return false or abort, so a true result shows
// that the recorder answered by itself.
class NullPlatform : public Platform {
public:
    std::string ComputerName() override { return "PC07"; }
    std::string ProgramFolder() override { return "/p/"; }
    void Beep() override {}
    bool OpenDocument(const std::string&) override { return false; }
    bool RequestPowerOff() override { std::abort(); }  // must never be reached
    bool StartProgram(const std::string&, const std::vector<std::string>&,
                      const std::string&) override {
        return false;
    }
};

TEST(RecordingPlatform, RecordsEffectsInsteadOfCausingThem) {
    test::TempDir dir;
    RecordingPlatform platform(std::make_unique<NullPlatform>(), dir / "effects.log");
    EXPECT_TRUE(platform.OpenDocument("/p/HELP/Help.htm"));
    EXPECT_TRUE(platform.RequestPowerOff());
    EXPECT_EQ(test::ReadFile(dir / "effects.log"), "open /p/HELP/Help.htm\r\npoweroff\r\n");
    EXPECT_EQ(platform.ComputerName(), "PC07");
}

TEST(RecordingPlatform, ChosenByTheEnvironment) {
    test::TempDir dir;
    ::setenv(kFakeEffectsVariable, (dir / "fx").c_str(), 1);
    // The variable matters only while wrapping: it is unset before the power-off, which is still
    // recorded.
    auto platform = WithEffectsFromEnvironment(std::make_unique<NullPlatform>());
    ::unsetenv(kFakeEffectsVariable);
    platform->RequestPowerOff();
    EXPECT_EQ(test::ReadFile(dir / "fx"), "poweroff\r\n");
}

TEST(PosixPlatform, StartsAProgramWithAnArgumentVector) {
    test::TempDir dir;
    std::string script = dir / "record.sh";
    // Writes one bracketed line per argument, so split, joined or lost ones show. Using $PWD also
    // proves the working folder.
    test::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$PWD/args\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    PosixPlatform platform;
    ASSERT_TRUE(platform.StartProgram(script, {"/BACKUP", "a b; rm -rf x", ""}, dir.path()));
    // The program runs on after StartProgram returns, so wait up to 100 times 20 ms for its file.
    for (int i = 0; i < 100 && !test::Exists(dir / "args"); ++i) usleep(20000);
    // The shell creates the file before the loop writes to it; this leaves time for the content.
    usleep(50000);
    EXPECT_EQ(test::ReadFile(dir / "args"), "[/BACKUP]\n[a b; rm -rf x]\n[]\n");
    EXPECT_FALSE(platform.StartProgram(dir / "missing", {}, dir.path()));
}

}  // namespace
}  // namespace halvora
