// The runtime from its arguments to the power-off decision, in this process,
// with the real copy engine and the real window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/core/clock.h"
#include "common/gui/message_box.h"
#include "runtime/core/run_launch.h"
#include "runtime/gui/backup_form.h"
#include "runtime/gui/runtime_app.h"
#include "runtime/gui/termination_signals.h"
#include "tests/runtime/window_test_support.h"
#include "tests/support/copy_in_progress.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;

class RecordingEffects : public PosixPlatform {
public:
    explicit RecordingEffects(std::string folder) : folder_(std::move(folder)) {}
    std::string ProgramFolder() override { return folder_; }
    void Beep() override {}
    bool OpenDocument(const std::string&) override { return true; }
    bool RequestPowerOff() override {
        ++powerOffs;
        return true;
    }
    int powerOffs = 0;

private:
    std::string folder_;
};

class LaunchedRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBoxes::ClearForTest();
        test::WriteFile(
            dir_ / "Language.ini",
            test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + (dir_ / "total.txt") + "\r\n"));
        test::WriteFile(dir_ / "src/a.txt", "a");
        // Big enough on a 4 KiB buffer that the Stop comes while it is copied.
        std::ofstream big(dir_ / "src/big.bin", std::ios::binary);
        big.seekp(64ll * 1024 * 1024 - 1);
        big.put('x');
        big.close();
        test::WriteFile(dir_ / "daily.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") +
                                                   " /L:" + (dir_ / "pc.log") + "\r\n");
    }
    // As the program and its window library do it: the run is launched,
    // then the window shows it to its end.
    ExitStatus Run() {
        TerminationSignals termination;
        RunOptions options = RunOptions::FromEnvironment(WindowWillBeOnScreen({}));
        options.terminationRequested = &TerminationSignals::RequestedFlag();
        std::unique_ptr<RunLaunch> launch =
            LaunchRun({"/BACKUP_SHUTDOWN", dir_ / "daily.script", "/DAY:ALL", "/MEM:4096"},
                      platform_, clock_, options);
        return FinishRuntime(*launch, platform_, termination);
    }

    test::TempDir dir_;
    RecordingEffects platform_{dir_.path() + "/"};
    SystemClock clock_;
};

TEST_F(LaunchedRunTest, ACompletedRunPowersOff) {
    EXPECT_EQ(Run(), ExitStatus::Success);
    EXPECT_EQ(platform_.powerOffs, 1);
    EXPECT_EQ(fs::file_size(dir_ / "dst/big.bin"), fs::file_size(dir_ / "src/big.bin"));
}

TEST_F(LaunchedRunTest, AConfirmedStopNeverPowersOff) {
    // The copy starts before the window is built, so the file must outlast
    // the window's start on a busy machine. Holes are not copied, so it is
    // data throughout. Only its first megabytes are written before the Stop.
    {
        std::ofstream big(dir_ / "src/big.bin", std::ios::binary | std::ios::trunc);
        const std::string block(1024 * 1024, 'b');
        for (int i = 0; i < 1024; ++i) big.write(block.data(), static_cast<long>(block.size()));
        ASSERT_TRUE(big.good());
    }
    bool stopped = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TBackupForm*>(QApplication::activeModalWidget());
        std::uintmax_t written = test::CopyInProgress(dir_ / "dst", ::getpid());
        if (stopped || form == nullptr || written < 1000000) return;
        stopped = true;
        MessageBoxes::QueueAnswers({true});
        form->StopButtonClick();
    });
    probe.start(2);
    EXPECT_EQ(Run(), ExitStatus::Stopped);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(platform_.powerOffs, 0);
    // The copy it was writing is incomplete and does not stay.
    EXPECT_FALSE(test::Exists(dir_ / "dst/big.bin"));
    std::string log = test::ReadFile(dir_ / "pc.log");
    ASSERT_TRUE(LoadLanguage(dir_.path()));
    std::string end = " \r\n " + LangText("LOGING", "LOG_MSG_3_B") + " 0\r\n";
    ASSERT_GE(log.size(), end.size()) << log;
    EXPECT_EQ(log.substr(log.size() - end.size()), end) << log;
    FreeLanguage();
}

}  // namespace
}  // namespace halvora
