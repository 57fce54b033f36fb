// TForm1 under the offscreen platform, with a platform that records what the
// window asks of the system instead of doing it.

#include "starter/gui/starter_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "tests/common/picture_buttons.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_checks.h"

namespace halvora {
namespace {

// One request to start a program, kept as it was received so tests can compare every argument.
struct StartRecord {
    std::string program;
    std::vector<std::string> args;
    std::string workingFolder;
};

// Takes the place of the real system for TForm1. The public fields set its answers and keep its
// records; tests that loop over several windows clear the records between them.
class FakePlatform : public Platform {
public:
    std::string ComputerName() override { return computerName; }
    std::string ProgramFolder() override { return programFolder; }
    // Remembers how many boxes had been shown, so a test sees the beep
    // come before its box.
    void Beep() override { beepsBeforeBox.push_back(MessageBoxes::ShownTexts().size()); }
    bool OpenDocument(const std::string&) override { return false; }
    // The Starter passes a shutdown on to the runtime as an argument and must not ask for it
    // itself, so a call here ends the whole test program.
    bool RequestPowerOff() override { std::abort(); }
    bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder) override {
        // Recorded before the answer is given, so a start that is made to fail still counts as one
        // attempt.
        started.push_back({program, args, workingFolder});
        return startSucceeds;
    }

    std::string computerName = "PC07";
    std::string programFolder;
    bool startSucceeds = true;
    // One entry per beep, holding the number of boxes shown by then. {0} therefore means exactly
    // one beep, sounded before the first box.
    std::vector<qsizetype> beepsBeforeBox;
    std::vector<StartRecord> started;
};

// The delivered texts, with the settings block replaced by the given one.
std::string LanguageWith(const std::string& block) {
    // Everything up to the end of the marker's line is kept and whatever followed it is dropped,
    // so delivered settings cannot mix with those of a test. Without the marker the block is
    // simply appended. Blocks carry no section header of their own and so belong to the section
    // that the kept part ends in.
    std::string ini = test::DeliveredLanguageIni();
    size_t marker = ini.find("-- SECURITY INFORMATION --");
    size_t lineEnd = ini.find('\n', marker);
    if (marker == std::string::npos || lineEnd == std::string::npos) return ini + block;
    return ini.substr(0, lineEnd + 1) + "\r\n" + block;
}

// Reads from the language loaded at that moment. A test can therefore use it only after a window
// has loaded its file, and tests without a language file compare with fixed words instead.
QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("STARTER", key)); }

using test::WaitFor;

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// Gives each test a folder tree with a runnable runtime in the Starter's folder, and a recording
// platform. The windows keep using platform_ after they are built; as a fixture member it outlives
// the windows made inside a test body.
class StarterWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The record of shown boxes is shared by the whole process, so texts left by an earlier
        // test would be counted here.
        MessageBoxes::ClearForTest();
        platform_.programFolder = dir_ / "program/";
        // The place where the Starter looks when the block has no RUNTIME_PATH, so most tests need
        // not name a runtime.
        runtime_ = dir_ / "program/halvora";
        MakeExecutable(runtime_);
    }
    // Runs after the test body, when the windows created there are already gone.
    void TearDown() override { FreeLanguage(); }

    static void MakeExecutable(const std::string& path) {
        test::WriteFile(path, "#!/bin/sh\nexit 0\n");
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    void WriteLanguage(const std::string& block) {
        test::WriteFile(platform_.programFolder + "Language.ini", LanguageWith(block));
    }
    // Scripts Daily and Weekly in <temp>/scripts, which the block names.
    std::string ScriptsBlock() {
        // Calling this has a side effect: the two files are written before the block is returned.
        // Tests put their access rules in front of the returned text, which holds only the
        // extension and the folder.
        test::WriteFile(scripts() + "Daily.script", "x\r\n");
        test::WriteFile(scripts() + "Weekly.script", "x\r\n");
        return "SCRIPTS_EXTENSIONS=script\r\nSCRIPTS_PATH=" + scripts() + "\r\n";
    }
    std::string scripts() const { return dir_ / "scripts/"; }

    // Shows a window over the given block, as the Starter does.
    std::unique_ptr<TForm1> Show(const std::string& block) {
        // The file must be in place before the window is shown, because the form loads it by
        // itself. show() also runs the access checks, so a refusal box is already on record when
        // this returns.
        WriteLanguage(block);
        auto form = std::make_unique<TForm1>(platform_);
        form->show();
        return form;
    }

    test::TempDir dir_;
    FakePlatform platform_;
    std::string runtime_;
};

TEST_F(StarterWindow, AfterFormShowTheControlsAreReady) {
    // Daily sorts first and is selected at once, so its SC_DAILY_SHUTDOWN value must reach the box
    // without anyone touching the list.
    auto form =
        Show("SHUTDOWN=ALLOW\r\nNOT_SECURE=ALLOW\r\nSC_DAILY_SHUTDOWN=TRUE\r\n" + ScriptsBlock());
    // Checked first, since a warning box would explain the failures that follow; its text is
    // printed.
    EXPECT_TRUE(MessageBoxes::ShownTexts().isEmpty())
        << MessageBoxes::ShownTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), Text("TITLE"));
    EXPECT_EQ(form->Label1->text(), Text("LABEL1"));
    EXPECT_EQ(form->CheckBox->text(), Text("CHECKBOX1"));
    EXPECT_EQ(form->CheckBox1->text(), Text("CHECKBOX2"));

    EXPECT_FALSE(form->ComboBox->isEditable());
    EXPECT_EQ(Items(form->ComboBox),
              (QStringList{QStringLiteral("Daily"), QStringLiteral("Weekly")}));
    EXPECT_EQ(form->ComboBox->currentIndex(), 0);
    EXPECT_TRUE(form->CheckBox->isEnabled());
    EXPECT_TRUE(form->CheckBox->isChecked());  // preset from SC_DAILY_SHUTDOWN
    EXPECT_FALSE(form->CheckBox1->isChecked());

    // The pictures: logo, start glyph without text, window icon.
    ASSERT_FALSE(form->Logo->pixmap().isNull());
    EXPECT_FALSE(form->BitBtn1->icon().isNull());
    EXPECT_TRUE(form->BitBtn1->text().isEmpty());
    EXPECT_FALSE(form->windowIcon().isNull());

    // Fixed border, system menu only.
    Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_TRUE(platform_.started.empty());
}

TEST_F(StarterWindow, SelectingAScriptPresetsTheShutdownBox) {
    auto form = Show(
        "SHUTDOWN=ALLOW\r\nNOT_SECURE=ALLOW\r\nSC_DAILY_SHUTDOWN=TRUE\r\n"
        "SC_WEEKLY_SHUTDOWN=FALSE\r\n" +
        ScriptsBlock());
    form->ComboBox->setCurrentIndex(1);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it by hand.
    emit form->ComboBox->activated(1);
    EXPECT_FALSE(form->CheckBox->isChecked());
    // Back to the first script: the preset is read anew at each choice and replaces what the
    // previous script left in the box.
    form->ComboBox->setCurrentIndex(0);
    emit form->ComboBox->activated(0);
    EXPECT_TRUE(form->CheckBox->isChecked());
    EXPECT_TRUE(form->CheckBox->isEnabled());
}

TEST_F(StarterWindow, ShutdownDeniedShowsThePresetButStartsWithBackup) {
    auto form =
        Show("SHUTDOWN=DENY\r\nNOT_SECURE=ALLOW\r\nSC_DAILY_SHUTDOWN=TRUE\r\n" + ScriptsBlock());
    // The box shows what the script asks for, but being disabled it has no effect: the start below
    // must say /BACKUP although the box is ticked.
    EXPECT_TRUE(form->CheckBox->isChecked());
    EXPECT_FALSE(form->CheckBox->isEnabled());
    form->ComboBox->setCurrentIndex(1);
    emit form->ComboBox->activated(1);
    form->ComboBox->setCurrentIndex(0);
    emit form->ComboBox->activated(0);
    EXPECT_TRUE(form->CheckBox->isChecked());
    EXPECT_FALSE(form->CheckBox->isEnabled());  // selecting keeps it disabled

    form->BitBtn1->click();
    // ASSERT rather than EXPECT, because the next line reads the first record and there may be
    // none.
    ASSERT_EQ(platform_.started.size(), 1u);
    EXPECT_EQ(platform_.started[0].args,
              (std::vector<std::string>{"/BACKUP", scripts() + "Daily.script", "/DAY:ALL"}));
}

TEST_F(StarterWindow, StartPassesTheArgumentVectorAndCloses) {
    // Extension and folder are in capitals and must reach the runtime exactly as they are on the
    // disk.
    test::WriteFile(dir_ / "S/SCRIPTS/Daily.SCRIPT", "x\r\n");
    const std::string runtime = dir_ / "rt/halvora";
    MakeExecutable(runtime);
    auto form = Show(
        "SHUTDOWN=ALLOW\r\nNOT_SECURE=DENY\r\nSECURE_ALLOW=PC07;\r\n"
        "SCRIPTS_EXTENSIONS=SCRIPT\r\nSCRIPTS_PATH=" +
        (dir_ / "S/SCRIPTS/") + "\r\nRUNTIME_PATH=" + runtime +
        "\r\n"
        "SC_DAILY_ALLOW=PC07;\r\nSC_DAILY_SHUTDOWN=TRUE\r\n");
    // Under NOT_SECURE=DENY two rules are needed for this entry: SECURE_ALLOW lets the computer in
    // and SC_DAILY_ALLOW shows the script.
    ASSERT_EQ(Items(form->ComboBox), QStringList{QStringLiteral("Daily")});
    form->CheckBox1->setChecked(true);
    form->BitBtn1->click();

    ASSERT_EQ(platform_.started.size(), 1u);
    EXPECT_EQ(platform_.started[0].program, runtime);
    EXPECT_EQ(platform_.started[0].args,
              (std::vector<std::string>{"/BACKUP_SHUTDOWN", dir_ / "S/SCRIPTS/Daily.SCRIPT",
                                        "/DAY:ALL", "/CYCLE"}));
    // The runtime's own folder, derived from RUNTIME_PATH, and not the folder the Starter runs in.
    EXPECT_EQ(platform_.started[0].workingFolder, dir_ / "rt");
    EXPECT_TRUE(MessageBoxes::ShownTexts().isEmpty());
    // The window is closed within the click itself, so there is no waiting for the event loop
    // here.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Outcome(), StarterOutcome::Started);
}

TEST_F(StarterWindow, UnticksTheShutdownBoxByHand) {
    auto form =
        Show("SHUTDOWN=ALLOW\r\nNOT_SECURE=ALLOW\r\nSC_DAILY_SHUTDOWN=TRUE\r\n" + ScriptsBlock());
    // The preset from the settings is only a proposal; what the box shows at the moment of the
    // start decides.
    form->CheckBox->setChecked(false);
    form->BitBtn1->click();
    ASSERT_EQ(platform_.started.size(), 1u);
    EXPECT_EQ(platform_.started[0].args[0], "/BACKUP");
}

TEST_F(StarterWindow, DefaultsAreTheStartersOwnFolderAndRuntime) {
    // Without SCRIPTS_EXTENSIONS the extension is txt, so Own.txt is the only entry although
    // Language.ini lies in the same folder.
    test::WriteFile(platform_.programFolder + "Own.txt", "x\r\n");
    auto form = Show("NOT_SECURE=ALLOW\r\n");
    ASSERT_EQ(Items(form->ComboBox), QStringList{QStringLiteral("Own")});
    form->BitBtn1->click();
    ASSERT_EQ(platform_.started.size(), 1u);
    EXPECT_EQ(platform_.started[0].program, runtime_);
    EXPECT_EQ(platform_.started[0].args[1], platform_.programFolder + "Own.txt");
    EXPECT_EQ(platform_.started[0].workingFolder, dir_ / "program");
}

// The rows stand for a deny entry that beats an allow entry, no rule that admits, names that only
// contain PC07, and no access settings at all.
TEST_F(StarterWindow, RefusalsEndTheProgram) {
    struct Case {
        const char* block;
        const char* computer;
    } cases[] = {
        {"NOT_SECURE=ALLOW\r\nSECURE_ALLOW=PC07;\r\nSECURE_DENY=PC07;\r\n", "PC07"},
        {"NOT_SECURE=DENY\r\n", "PC07"},
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=PC070;XPC07;\r\n", "PC07"},
        {"", "PC07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        // The rows share one platform and one record of boxes, so both are emptied before the next
        // window.
        MessageBoxes::ClearForTest();
        platform_.beepsBeforeBox.clear();
        platform_.computerName = c.computer;
        auto form = Show(std::string(c.block) + ScriptsBlock());
        EXPECT_EQ(MessageBoxes::ShownTexts(), QStringList{Text("WARNING_1")});
        EXPECT_EQ(platform_.beepsBeforeBox, std::vector<qsizetype>{0});
        // A refused computer must not even learn the names of the scripts.
        EXPECT_EQ(form->ComboBox->count(), 0);
        EXPECT_EQ(form->Outcome(), StarterOutcome::Refused);
        EXPECT_EQ(ExitCodeOf(form->Outcome()), 1);
        // The outcome is set while the window is being shown, but the closing comes through the
        // event loop and has to be waited for.
        EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
        EXPECT_TRUE(platform_.started.empty());
    }
}

// The long deny value has 2051 characters: 2045 times X, a semicolon, and then PC07; at the very
// end, where a reading that stops early would miss the name and admit the computer.
TEST_F(StarterWindow, AccessRulesThatCannotBeReadForSureRefuseEveryStart) {
    // Each block would admit PC07 if read as the plain lookup reads it.
    const std::string longDeny = "SECURE_DENY=" + std::string(2045, 'X') + ";PC07;\r\n";
    struct Case {
        std::string block;
        // What the warning must name so that an administrator finds the place. A key is named in
        // capitals even where the second line has it in small letters.
        const char* named;
    } cases[] = {
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=\r\nSECURE_DENY=PC07;\r\n", "SECURE_DENY"},
        {"NOT_SECURE=ALLOW\r\n[STARTER]\r\nSECURE_DENY=PC07;\r\n", "[STARTER]"},
        {"NOT_SECURE=ALLOW\r\n" + longDeny, "SECURE_DENY"},
        {"NOT_SECURE=ALLOW\r\nSC_DAILY_DENY=\r\nsc_daily_deny=PC07;\r\n", "SC_DAILY_DENY"},
    };
    for (const Case& c : cases) {
        // Only the start of the block goes into the trace, since one of them is more than 2000
        // characters long.
        SCOPED_TRACE(c.block.substr(0, 80));
        MessageBoxes::ClearForTest();
        platform_.beepsBeforeBox.clear();
        auto form = Show(c.block + ScriptsBlock());
        ASSERT_EQ(MessageBoxes::ShownTexts().size(), 1);
        // %1 in the delivered text is filled in here the same way, so the whole sentence is
        // compared and not just the name.
        EXPECT_EQ(MessageBoxes::ShownTexts()[0],
                  Text("WARNING_4").replace(QStringLiteral("%1"), QString::fromLatin1(c.named)));
        EXPECT_EQ(platform_.beepsBeforeBox, std::vector<qsizetype>{0});
        EXPECT_EQ(form->ComboBox->count(), 0);
        EXPECT_EQ(form->Outcome(), StarterOutcome::SettingsUnreadable);
        EXPECT_EQ(ExitCodeOf(form->Outcome()), 1);
        EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
        EXPECT_TRUE(platform_.started.empty());
    }
}

TEST_F(StarterWindow, TheSiteSettingsFileIsTheOneChecked) {
    // Language.ini is clean; the site's settings.ini, whose block counts,
    // sets the deny list twice.
    test::WriteFile(
        platform_.programFolder + "settings.ini",
        "[STARTER]\r\nNOT_SECURE=ALLOW\r\nSECURE_DENY=\r\nSECURE_DENY=PC07;\r\n" + ScriptsBlock());
    // Read alone, this Language.ini would open the window with two scripts, so the warning can
    // only come from settings.ini.
    auto form = Show("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
    EXPECT_EQ(MessageBoxes::ShownTexts(),
              QStringList{
                  Text("WARNING_4").replace(QStringLiteral("%1"), QStringLiteral("SECURE_DENY"))});
    EXPECT_EQ(form->Outcome(), StarterOutcome::SettingsUnreadable);
    EXPECT_TRUE(platform_.started.empty());
}

TEST_F(StarterWindow, WithoutItsOwnFolderNothingIsReadFromTheWorkingFolder) {
    // A Language.ini that admits PC07 where the Starter is started from.
    WriteLanguage("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
    const std::filesystem::path before = std::filesystem::current_path();
    // The order matters: the file is written while programFolder still points to it, then that
    // folder becomes the working folder, and only then is the name emptied. A path built from the
    // empty name would be relative and would find the file.
    std::filesystem::current_path(platform_.programFolder);
    platform_.programFolder.clear();
    auto form = std::make_unique<TForm1>(platform_);
    form->show();
    // Restored before the checks, as the working folder is shared by all tests of the process.
    std::filesystem::current_path(before);
    EXPECT_EQ(MessageBoxes::ShownTexts(), QStringList{QStringLiteral("Language error!")});
    EXPECT_EQ(form->Outcome(), StarterOutcome::LanguageMissing);
    EXPECT_EQ(form->ComboBox->count(), 0);
    EXPECT_TRUE(platform_.started.empty());
}

TEST_F(StarterWindow, MissingLanguageFile) {
    // Show is not used, because it would write the very file that has to be missing.
    auto form = std::make_unique<TForm1>(platform_);
    form->show();
    EXPECT_EQ(MessageBoxes::ShownTexts(), QStringList{QStringLiteral("Language error!")});
    EXPECT_EQ(platform_.beepsBeforeBox, std::vector<qsizetype>{0});
    EXPECT_EQ(form->Outcome(), StarterOutcome::LanguageMissing);
    // With no texts loaded the title falls back to a fixed one.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Halvora Starter"));
    EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
    EXPECT_EQ(ExitCodeOf(form->Outcome()), 1);
}

// The computer is admitted, but no script has an allow key, so the list is empty without this
// being a refusal: no box is shown and the window stays open.
TEST_F(StarterWindow, EmptyListShowsItsTextAndTheStartButtonCannotBePressed) {
    auto form = Show("NOT_SECURE=DENY\r\nSECURE_ALLOW=PC07;\r\n" + ScriptsBlock());
    EXPECT_EQ(form->ComboBox->count(), 0);
    EXPECT_EQ(form->ComboBox->currentIndex(), -1);
    EXPECT_EQ(form->ComboBox->placeholderText(), Text("COMBOBOX_NONESCRIPT"));
    EXPECT_FALSE(form->BitBtn1->isEnabled());

    // Neither the button nor Enter starts anything or asks for a choice that
    // cannot be made.
    form->BitBtn1->click();
    QTest::keyClick(form->ComboBox, Qt::Key_Return);
    EXPECT_TRUE(MessageBoxes::ShownTexts().isEmpty())
        << MessageBoxes::ShownTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(platform_.started.empty());
}

TEST_F(StarterWindow, TheKeyboardAlone) {
    auto form = Show("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
    // The picture-only start button says what it does, to the eye and to a
    // screen reader, and can take the focus.
    EXPECT_EQ(form->BitBtn1->toolTip(), Text("BUTTON_START"));
    EXPECT_EQ(form->BitBtn1->accessibleName(), Text("BUTTON_START"));
    // If the text were missing, both sides of the comparisons above would be equally wrong and
    // still agree. This line makes sure that there is a real text.
    EXPECT_FALSE(Text("BUTTON_START").contains(QLatin1String("PARROR")));
    EXPECT_TRUE(form->BitBtn1->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(form->BitBtn1->isDefault());

    // The expected state after each key. Escape closes the window without a start and leaves the
    // outcome at Open; Return and the keypad's Enter both start.
    struct Case {
        Qt::Key key;
        size_t started;
        bool open;
    };
    for (Case c : {Case{Qt::Key_Escape, 0, false}, Case{Qt::Key_Return, 1, false},
                   Case{Qt::Key_Enter, 1, false}}) {
        platform_.started.clear();
        // Drops the texts loaded for the previous window, so each round begins with nothing
        // loaded, like a newly started program.
        FreeLanguage();
        auto window = Show("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
        window->activateWindow();
        window->ComboBox->setFocus();
        // Down picks the second script, as a user would before pressing the key.
        QTest::keyClick(window->ComboBox, Qt::Key_Down);
        QTest::keyClick(window->ComboBox, c.key);
        EXPECT_EQ(platform_.started.size(), c.started) << c.key;
        EXPECT_EQ(window->isVisible(), c.open) << c.key;
        if (c.started == 1) {
            // Weekly proves that the choice made with the arrow key was used and not the entry
            // selected at the beginning.
            EXPECT_EQ(platform_.started[0].args[1], scripts() + "Weekly.script");
            EXPECT_EQ(window->Outcome(), StarterOutcome::Started);
        } else {
            EXPECT_EQ(window->Outcome(), StarterOutcome::Open);
        }
    }
}

// A Return already held down when the window appeared (its press went to the
// box before it) reaches this window only as repeats and a release: nobody
// chose a script, so nothing starts. The next real press and release does.
TEST_F(StarterWindow, AHeldReturnStartsNothing) {
    auto form = Show("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
    form->activateWindow();
    form->ComboBox->setFocus();
    // QTest::keyClick sends a fresh press with its release. The events are built by hand to set
    // the repeat flag and to leave out the first press.
    auto send = [&](QWidget* to, QEvent::Type type, bool repeat) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(to, &key);
    };
    // Return can arrive at the list or at the button itself, and the two handle keys differently,
    // so both are tried.
    for (QWidget* focus :
         {static_cast<QWidget*>(form->ComboBox), static_cast<QWidget*>(form->BitBtn1)}) {
        // While a key is held down, repeats can arrive as pairs of press and release that both
        // carry the flag. Such a release must not be taken for the end of a real key press.
        for (int repeat = 0; repeat < 5; ++repeat) {
            send(focus, QEvent::KeyPress, true);
            send(focus, QEvent::KeyRelease, true);
        }
        // The key is let go at last: a release without the flag, for which this window never saw a
        // matching press.
        send(focus, QEvent::KeyRelease, false);
    }
    EXPECT_TRUE(platform_.started.empty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Outcome(), StarterOutcome::Open);

    // Shows that the button still works afterwards, so the test would not pass with a window that
    // ignores Return altogether.
    QTest::keyClick(form->BitBtn1, Qt::Key_Return);
    ASSERT_EQ(platform_.started.size(), 1u);
    EXPECT_EQ(platform_.started[0].args[1], scripts() + "Daily.script");
}

TEST_F(StarterWindow, AccessKeysAndNamesForTheKeyboardAndScreenReaders) {
    auto form = Show("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
    // Lets events still pending from the showing be handled before the controls are examined.
    QApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), Text("TITLE"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName())
        << "Qt would append it to the caption";
    const auto keys = test::CheckAccessKeys(form.get());
    EXPECT_TRUE(keys.Twice.isEmpty()) << keys.Twice.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(keys.Missing.isEmpty()) << keys.Missing.join(QLatin1Char('\n')).toStdString();
    const QStringList unnamed = test::UnnamedFocusable(form.get());
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
    // In Qt the access key of a label moves the focus to its buddy; without one the key in Label1
    // would lead nowhere.
    EXPECT_EQ(form->Label1->buddy(), form->ComboBox);
}

TEST_F(StarterWindow, EveryPictureOnlyButtonHasAnAccessibleName) {
    auto form = Show("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
    const std::map<QString, QString> expected = {{QStringLiteral("BitBtn1"), Text("BUTTON_START")}};
    // The whole map is compared, so a new button with a picture and no text fails here until it is
    // added with its name.
    EXPECT_EQ(test::PictureOnlyButtons(form.get()), expected);
    for (const auto& [button, name] : expected)
        EXPECT_FALSE(name.contains(QLatin1String("PARROR"))) << button.toStdString();
}

// Nothing is cut at the sizes users choose: the window's layout gives every
// text what its font needs.
TEST_F(StarterWindow, TextsFitAnyReasonableFont) {
    // The application font is shared by the whole process. The loop uses EXPECT only, which does
    // not return early, so the line that restores the font is reached even when a text is cut.
    const QFont original = QApplication::font();
    for (int points : {9, 11, 14}) {
        SCOPED_TRACE(std::to_string(points) + " pt");
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        FreeLanguage();
        auto form = Show("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
        // The layout settles while events are handled; sizes taken before that could be out of
        // date.
        QApplication::processEvents();
        int checked = 0;
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            // findChildren goes down to the inner parts of controls as well, such as those of the
            // list's popup. Hidden ones have no meaningful size.
            if (!widget->isVisible()) continue;
            if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget) &&
                !qobject_cast<QComboBox*>(widget)) {
                continue;
            }
            ++checked;
            const std::string name = widget->objectName().toStdString();
            auto* label = qobject_cast<QLabel*>(widget);
            if (label != nullptr && label->wordWrap()) {
                // A label that wraps has no single right size: its height must be enough for the
                // lines that its present width produces. The other controls are held to their size
                // hint.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
            } else {
                EXPECT_GE(widget->width(), widget->sizeHint().width()) << name;
                EXPECT_GE(widget->height(), widget->sizeHint().height()) << name;
            }
            // geometry() is given in the parent's coordinates, so this comparison is meant for
            // controls placed directly in the window.
            EXPECT_TRUE(form->rect().contains(widget->geometry())) << name;
        }
        // Guards the test itself: if the search found nothing, the loop would pass without having
        // checked a single text.
        EXPECT_GE(checked, 5);
    }
    QApplication::setFont(original);
}

TEST_F(StarterWindow, VanishedScriptWarnsAndTheWindowStays) {
    auto form = Show("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
    // Removed after the list was filled, so the entry is still there to be chosen; the file is
    // looked for again at the click.
    std::filesystem::remove(scripts() + "Daily.script");
    form->BitBtn1->click();
    EXPECT_EQ(MessageBoxes::ShownTexts(), QStringList{Text("WARNING_2")});
    EXPECT_TRUE(platform_.started.empty());
    EXPECT_TRUE(form->isVisible());
    // Nothing is final yet: the outcome stays Open, and closing the window now would count as a
    // plain close.
    EXPECT_EQ(form->Outcome(), StarterOutcome::Open);

    // The user picks the other one and goes on.
    form->ComboBox->setCurrentIndex(1);
    // A real choice would send this signal too; setCurrentIndex alone does not.
    emit form->ComboBox->activated(1);
    form->BitBtn1->click();
    ASSERT_EQ(platform_.started.size(), 1u);
    EXPECT_EQ(platform_.started[0].args[1], scripts() + "Weekly.script");
    EXPECT_EQ(form->Outcome(), StarterOutcome::Started);
}

TEST_F(StarterWindow, MissingRuntimeWarnsAndCloses) {
    const std::string notExecutable = dir_ / "plain/halvora";
    test::WriteFile(notExecutable, "x");
    // Three ways for a runtime to be unusable: no file, a file without execute permission, and a
    // folder. All three get the same warning and outcome.
    for (const std::string& runtime : {dir_ / "nowhere/halvora", notExecutable, dir_.path()}) {
        SCOPED_TRACE(runtime);
        MessageBoxes::ClearForTest();
        platform_.beepsBeforeBox.clear();
        auto form = Show("NOT_SECURE=ALLOW\r\nRUNTIME_PATH=" + runtime + "\r\n" + ScriptsBlock());
        form->BitBtn1->click();
        EXPECT_EQ(MessageBoxes::ShownTexts(), QStringList{Text("WARNING_3")});
        EXPECT_EQ(platform_.beepsBeforeBox, std::vector<qsizetype>{0});
        EXPECT_TRUE(platform_.started.empty());
        // Unlike a vanished script, this cannot be put right by choosing another entry, so the
        // window closes.
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->Outcome(), StarterOutcome::RuntimeMissing);
        EXPECT_EQ(ExitCodeOf(form->Outcome()), 1);
    }
}

// The runtime passes the check on the disk, and only the attempt to start it fails. The user reads
// the same text as for a missing runtime, while the outcome tells the two apart.
TEST_F(StarterWindow, FailedStartIsReported) {
    platform_.startSucceeds = false;
    auto form = Show("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
    form->BitBtn1->click();
    EXPECT_EQ(platform_.started.size(), 1u);
    EXPECT_EQ(MessageBoxes::ShownTexts(), QStringList{Text("WARNING_3")});
    EXPECT_EQ(form->Outcome(), StarterOutcome::StartFailed);
    EXPECT_EQ(ExitCodeOf(form->Outcome()), 1);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(StarterWindow, LongPathsArePassedWhole) {
    std::string deep = dir_.path();
    while (deep.size() <= 600) deep += "/" + std::string(90, 'x');
    test::WriteFile(deep + "/scripts/Daily.script", "x\r\n");
    MakeExecutable(deep + "/rt/halvora");
    // The scripts folder is given without its final "/", so the joining of the long path is tested
    // along with its length.
    auto form = Show("NOT_SECURE=ALLOW\r\nSCRIPTS_EXTENSIONS=script\r\nSCRIPTS_PATH=" + deep +
                     "/scripts\r\nRUNTIME_PATH=" + deep + "/rt/halvora\r\n");
    form->BitBtn1->click();
    ASSERT_EQ(platform_.started.size(), 1u);
    EXPECT_EQ(platform_.started[0].program, deep + "/rt/halvora");
    EXPECT_EQ(platform_.started[0].args[1], deep + "/scripts/Daily.script");
    EXPECT_EQ(platform_.started[0].workingFolder, deep + "/rt");
}

TEST_F(StarterWindow, AutoStartChoosesTheNamedScript) {
    WriteLanguage("SHUTDOWN=ALLOW\r\nNOT_SECURE=ALLOW\r\nSC_WEEKLY_SHUTDOWN=TRUE\r\n" +
                  ScriptsBlock());
    TForm1 form(platform_);
    // The name has to be set between building and showing the window, which is why Show is not
    // used. Weekly is the second entry, so a start of the entry selected by default would be
    // noticed.
    form.SetAutoStart("Weekly");
    form.show();
    // Nobody presses the button here: the start comes from the event loop, which runs only while
    // this waits.
    ASSERT_TRUE(WaitFor([&] { return !form.isVisible(); }));
    ASSERT_EQ(platform_.started.size(), 1u);
    EXPECT_EQ(
        platform_.started[0].args,
        (std::vector<std::string>{"/BACKUP_SHUTDOWN", scripts() + "Weekly.script", "/DAY:ALL"}));
    EXPECT_EQ(form.Outcome(), StarterOutcome::Started);
}

TEST_F(StarterWindow, AutoStartOfAScriptNotListedEnds) {
    // Weekly exists but is hidden from this computer.
    WriteLanguage("NOT_SECURE=ALLOW\r\nSC_WEEKLY_DENY=PC07;\r\n" + ScriptsBlock());
    TForm1 form(platform_);
    form.SetAutoStart("Weekly");
    form.show();
    // To an unattended start a hidden script is the same as a missing one: a warning, a failing
    // exit code and no window left waiting.
    ASSERT_TRUE(WaitFor([&] { return !form.isVisible(); }));
    EXPECT_TRUE(platform_.started.empty());
    EXPECT_EQ(MessageBoxes::ShownTexts(), QStringList{Text("WARNING_2")});
    EXPECT_EQ(form.Outcome(), StarterOutcome::ScriptMissing);
    EXPECT_EQ(ExitCodeOf(form.Outcome()), 1);
}

// Unattended, a vanished script cannot be chosen again: the Starter ends
// instead of waiting with its window open.
TEST_F(StarterWindow, AutoStartOfAVanishedScriptEnds) {
    WriteLanguage("NOT_SECURE=ALLOW\r\n" + ScriptsBlock());
    TForm1 form(platform_);
    form.SetAutoStart("Weekly");
    form.show();  // listed now; the start comes from the event loop
    ASSERT_EQ(Items(form.ComboBox),
              (QStringList{QStringLiteral("Daily"), QStringLiteral("Weekly")}));
    // This must come after show() and before the event loop runs again, because the list has to
    // hold the script and the start has to miss it. Handling events in between would let the start
    // succeed.
    std::filesystem::remove(scripts() + "Weekly.script");
    EXPECT_TRUE(WaitFor([&] { return !form.isVisible(); }));
    EXPECT_TRUE(platform_.started.empty());
    EXPECT_EQ(MessageBoxes::ShownTexts(), QStringList{Text("WARNING_2")});
    EXPECT_EQ(form.Outcome(), StarterOutcome::ScriptMissing);
}

// A per-computer scripts folder is listed and started as the runtime will
// read it.
TEST_F(StarterWindow, ComputerNameInTheScriptsFolder) {
    test::WriteFile(dir_ / "share/PC07/Daily.script", "x\r\n");
    auto form = Show("NOT_SECURE=ALLOW\r\nSCRIPTS_EXTENSIONS=script\r\nSCRIPTS_PATH=" +
                     (dir_ / "share/$COMPUTERNAME$") + "\r\n");
    // The platform's computer name, PC07, replaces the placeholder, so the entry comes from
    // share/PC07, the same folder that the argument must name below.
    ASSERT_EQ(Items(form->ComboBox), QStringList{QStringLiteral("Daily")});
    form->BitBtn1->click();
    ASSERT_EQ(platform_.started.size(), 1u);
    EXPECT_EQ(platform_.started[0].args[1], dir_ / "share/PC07/Daily.script");
}

TEST(MessageBoxTitle, AShortTextStillLeavesRoomForTheWholeTitle) {
    // "Language error!" is shorter than the program's title; a box sized by its
    // text alone has its title cut by the window manager.
    QApplication::setApplicationDisplayName(QStringLiteral("Halvora Starter"));
    std::unique_ptr<QMessageBox> box = MessageBoxes::Build(
        QMessageBox::Critical, nullptr, QStringLiteral("Language error!"), QMessageBox::Ok);
    // The box gets its real size only when it is shown, so the width is measured after this.
    box->show();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Halvora Starter"));
    EXPECT_EQ(box->parentWidget(), nullptr);
    int titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
    int textWidth = box->fontMetrics().horizontalAdvance(QStringLiteral("Language error!"));
    // The title is measured in the box's own font, since the window manager's is not known here,
    // and the box must be more than 100 pixels wider. A title of 110 pixels would need a box of at
    // least 211.
    EXPECT_GT(box->width(), titleWidth + 100) << "title " << titleWidth << ", text " << textWidth;
    box->close();
}

TEST(StarterExitCode, OnlyAStartOrAPlainCloseIsSuccess) {
    // Closing the window without a start is the user's decision and no error, so a calling script
    // sees 0.
    EXPECT_EQ(ExitCodeOf(StarterOutcome::Open), 0);
    EXPECT_EQ(ExitCodeOf(StarterOutcome::Started), 0);
    // The outcomes that must give 1 are listed one by one; a new outcome has to be added here or
    // it goes unchecked.
    for (StarterOutcome o : {StarterOutcome::LanguageMissing, StarterOutcome::Refused,
                             StarterOutcome::SettingsUnreadable, StarterOutcome::RuntimeMissing,
                             StarterOutcome::StartFailed, StarterOutcome::PathUnresolved,
                             StarterOutcome::ScriptMissing, StarterOutcome::NobodyToChoose}) {
        EXPECT_EQ(ExitCodeOf(o), 1);
    }
}

}  // namespace
}  // namespace halvora
