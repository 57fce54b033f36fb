// Pictures of the windows for a person to look at: the backup window at 9, 11
// and 14 pt (paused, with a file name full of underscores), the error list,
// and the backup window, the error list and the Starter under a dark palette.
// Nothing is checked here; the window tests do that. Runs only when
// HALVORA_SCREENSHOTS names a folder to write the PNG files into:
//   HALVORA_SCREENSHOTS=/tmp/shots build/tests-bin/window_screenshots_test

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPalette>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/core/language.h"
#include "runtime/gui/backup_form.h"
#include "runtime/gui/error_form.h"
#include "starter/gui/starter_form.h"
#include "tests/runtime/launched_window.h"
#include "tests/runtime/run_test_fakes.h"
#include "tests/runtime/window_test_support.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using test::FakeEngine;
using test::FakePlatform;

class WindowScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("HALVORA_SCREENSHOTS");
        if (folder == nullptr || folder[0] == '\0') {
            // The skip returns from SetUp, so nothing below it runs and the test body is left out.
            // TearDown is still called.
            GTEST_SKIP() << "set HALVORA_SCREENSHOTS to a folder to take the pictures";
        }
        out_ = folder;
        std::filesystem::create_directories(out_);
        // Font and palette belong to the whole application. They are kept before the first change,
        // so that TearDown can put them back.
        font_ = QApplication::font();
        palette_ = QApplication::palette();
        test::WriteFile(dir_ / "Language.ini",
                        test::DeliveredLanguageIniWith("BACKUP_FLAG_FILE=" + (dir_ / "flags") +
                                                       "\r\nSCRIPTS_PATH=" + (dir_ / "scripts") +
                                                       "\r\nSCRIPTS_EXTENSIONS=script\r\n"
                                                       "NOT_SECURE=ALLOW\r\nSHUTDOWN=ALLOW\r\n"));
        // Language.ini has to be written before this, as its folders and switches are read from
        // there.
        ASSERT_TRUE(LoadLanguage(dir_.path()));
        test::WriteFile(dir_ / "Daily.script",
                        "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
        test::WriteFile(dir_ / "scripts/Daily_office.script", "x\r\n");
        test::WriteFile(dir_ / "scripts/Weekly.script", "x\r\n");
        platform_.folder = dir_.path() + "/";
    }
    void TearDown() override {
        // out_ is empty only if SetUp skipped before keeping the font and palette. Restoring then
        // would set values that were never taken.
        if (out_.empty()) return;
        QApplication::setFont(font_);
        QApplication::setPalette(palette_);
        FreeLanguage();
    }

    void Save(QWidget& window, const std::string& name) {
        // Lets pending show, layout and paint events run first, so that the picture has the window
        // in its final shape.
        QApplication::processEvents();
        const std::string path = out_ + "/" + name + ".png";
        EXPECT_TRUE(window.grab().save(QString::fromStdString(path))) << path;
    }

    // The backup window paused on a file whose name is full of underscores.
    void ShootBackupWindow(const std::string& name) {
        ASSERT_TRUE(LoadLanguage(dir_.path()));
        FakeEngine engine;
        std::unique_ptr<RunLaunch> launch = test::LaunchForWindow(
            dir_ / "Daily.script", {}, platform_, clock_, engine, dir_ / "pending");
        ASSERT_EQ(launch->kind, RunLaunch::Kind::Backup);
        {
            std::unique_ptr<TBackupForm> window = test::WindowOf(*launch, platform_);
            TBackupForm& form = *window;
            ASSERT_EQ(form.FormShow(), TBackupForm::Creation::Started);
            form.show();
            form.PauseButtonClick();
            // Pausing is not immediate: the click only asks for it, and the state passes through
            // Pausing. The picture must wait for Paused.
            ASSERT_TRUE(
                test::WaitFor([&] { return form.Controller().State() == RunState::Paused; }));
            // The long path is reported by hand after the pause, and ShowReports brings it into
            // the window without waiting for the window's own refresh.
            launch->progress.CurrentPath("/home/ann/Documents/quarterly_report_2026_final.ods");
            form.ShowReports();
            Save(form, name);
            // Set before the second click, which resumes the run, so the engine finds it may
            // finish as soon as it goes on.
            engine.finish = true;
            form.PauseButtonClick();
            test::WaitFor([&] { return !form.isVisible(); });
        }
    }

    void ShootErrorList(const std::string& name) {
        ASSERT_TRUE(LoadLanguage(dir_.path()));
        // One entry has both paths and one has an empty second path, so the picture shows both
        // kinds of row.
        std::vector<TErrorEntry> errors = {
            {"/srv/share/backup/PC07/Documents/Accounts/2026/quarterly_report_q3.ods",
             "/home/ann/Documents/Accounts/2026/quarterly_report_q3.ods",
             LangText("LOGING", "ERROR_2")},
            {"/srv/share/backup/PC07/Pictures/old_holiday.png", "", LangText("LOGING", "ERROR_7")},
        };
        TError_Form form(errors, 30);
        form.show();
        Save(form, name);
    }

    void ShootStarter(const std::string& name) {
        // Every action is a stub that does nothing or returns false, so taking the picture can
        // neither open a document, start a program nor power the machine off.
        struct StarterPlatform : Platform {
            std::string folder;
            std::string ComputerName() override { return "PC07"; }
            std::string ProgramFolder() override { return folder; }
            void Beep() override {}
            bool OpenDocument(const std::string&) override { return false; }
            bool RequestPowerOff() override { return false; }
            bool StartProgram(const std::string&, const std::vector<std::string>&,
                              const std::string&) override {
                return false;
            }
        } starterPlatform;
        starterPlatform.folder = dir_.path() + "/";
        TForm1 form(starterPlatform);
        form.show();
        Save(form, name);
        form.close();
    }

    void UseFont(int points) {
        // Starts from the kept font and not from the current one, so only the size differs between
        // the pictures.
        QFont font = font_;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    void UseDarkPalette() {
        // Based on the kept palette; roles not set here keep their usual colours.
        QPalette dark = palette_;
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
        dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
        dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
        QApplication::setPalette(dark);
    }

    std::string out_;
    QFont font_;
    QPalette palette_;
    test::TempDir dir_;
    FixedClock clock_{1765929600};
    FakePlatform platform_;
};

TEST_F(WindowScreenshots, TakeThem) {
    // The sizes come first, under the normal palette. The font is then put back, so the later
    // pictures use the usual size. The dark palette is set last and stays until TearDown, which is
    // why the light error list has to be taken before it.
    for (int points : {9, 11, 14}) {
        UseFont(points);
        ShootBackupWindow("backup_window_" + std::to_string(points) + "pt");
    }
    QApplication::setFont(font_);
    ShootErrorList("error_list");
    UseDarkPalette();
    ShootBackupWindow("backup_window_dark");
    ShootErrorList("error_list_dark");
    ShootStarter("starter_dark");
}

}  // namespace
}  // namespace halvora
