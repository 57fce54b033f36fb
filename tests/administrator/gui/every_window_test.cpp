// Every window and wizard step of the Administrator, shown at the font sizes
// offices use (9, 11 and 13 pt): no text is cut, access keys are unique where
// they are seen together, every control has a name a screen reader can say,
// and the captions are the language file's titles as they stand.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/input_boxes.h"
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_netlogon_form.h"
#include "administrator/gui/new_script_form.h"
#include "administrator/gui/new_security_form.h"
#include "administrator/gui/send_mail_form.h"
#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "tests/administrator/wizard_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_checks.h"

namespace halvora::admin {
namespace {

using halvora::test::TempDir;
using halvora::test::WriteFile;

// Takes the main window, the script editor and the three wizards through their views and hands
// each view to a callback, so a test only states what must hold for one view. VisitEveryView
// builds the windows and names the views; WalkWizard moves a wizard on step by step, with a second
// callback that enters what a step needs. The font belongs to the whole application, so tests that
// change it do so before the windows are built, and the fixture puts it back. The last test uses
// the same walk to save pictures.
QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("ADMINISTRATOR", key)); }
QString Q(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

// One view: a window as the user sees it at one moment (one wizard step).
using Visit = std::function<void(QWidget* window, const QString& where)>;

class EveryWindow : public ::testing::Test {
protected:
    // The font is saved before anything can fail, because TearDown runs and restores it even when
    // the language does not load. The message, file and input box helpers keep static state, which
    // is cleared so that nothing from an earlier test answers here.
    void SetUp() override {
        savedFont_ = QApplication::font();
        platform.programFolder = halvora::test::BinDir() + "/";
        ASSERT_TRUE(LoadAdministratorLanguage(platform));
        MessageBoxes::ClearForTest();
        FileDialogs::ClearForTest();
        InputBoxes::ClearForTest();
        // These two files back the paths typed later: the security wizard gets the scripts folder
        // in step 4, the mail wizard gets total.txt in step 2.
        WriteFile(dir / "scripts/daily.script", "/S:/a /D:/b /A:FALSE /L: \r\n");
        WriteFile(dir / "share/total.txt", "1\r\n2\r\n");
    }
    // Pending deletions are handled before the language is freed, so that leftover windows go
    // while their texts are still loaded.
    void TearDown() override {
        QApplication::setFont(savedFont_);
        test::ProcessDeletions();
        FreeLanguage();
    }

    // Brings a window to its final geometry before it is measured or drawn. The first round of
    // events delivers what showing or changing it has posted, activate makes the layout compute at
    // once, and the second round handles the resizing this causes.
    static void Settle(QWidget* window) {
        QApplication::processEvents();
        if (window->layout() != nullptr) window->layout()->activate();
        QApplication::processEvents();
    }

    // Walks a wizard from its first step to its last, visiting each.
    void WalkWizard(StepWizardFrame* wizard, const QString& name, const Visit& visit,
                    const std::function<void(int step)>& fill) {
        wizard->show();
        // The loop has no limit of its own. A step that refuses to move on leaves the old number
        // shown, so the assertion on the next turn fails and ends this wizard's walk; the caller
        // then goes on with its next window.
        for (int step = 1;; ++step) {
            Settle(wizard);
            ASSERT_EQ(test::ShownStep(*wizard), step) << name.toStdString();
            visit(wizard, QStringLiteral("%1, step %2").arg(name).arg(step));
            // The last step is visited but neither filled in nor left: with six steps, fill runs
            // for 1 to 5.
            if (step == wizard->StepCount()) break;
            fill(step);
            wizard->Step_Next();
        }
        // The callers make the wizard with new and do not delete it themselves, so their pointer
        // must not be used once the walk has returned.
        wizard->close();
        test::ProcessDeletions();
    }

    // Each window has a block of its own and is finished with before the next is built. A new
    // window or step belongs here, and the count of views in the font size test must then grow
    // with it.
    void VisitEveryView(const Visit& visit) {
        {
            TForm1 main(platform);
            main.show();
            Settle(&main);
            visit(&main, QStringLiteral("main window"));
        }
        {
            QPointer<TNewScript_Form> editor = new TNewScript_Form(platform);
            editor->PrepareNew();
            editor->show();
            Settle(editor);
            visit(editor, QStringLiteral("script editor"));
            editor->RadioButton2->setChecked(true);  // the extension field in use
            // Both folders are entered before the menu entry is triggered, which works without
            // opening the menu; the second view then shows the editor with its job.
            editor->Edit1->setText(QStringLiteral("/home/ann/Documents"));
            editor->Edit2->setText(QStringLiteral("/srv/backup"));
            editor->PopupSYNC->trigger();
            Settle(editor);
            visit(editor, QStringLiteral("script editor with a job"));
            delete editor.data();
        }
        {
            auto* wizard = new TNewNetlogon_Form(platform);
            WalkWizard(wizard, QStringLiteral("logon launcher"), visit, [&](int step) {
                // Step 2 refuses to go on while the paths are empty. They are only text here and
                // name no file of the test.
                if (step == 2) {
                    wizard->Edit_1_Step_2->setText(QStringLiteral("C:\\Halvora\\Backup.exe"));
                    wizard->Edit_2_Step_2->setText(QStringLiteral("C:\\Halvora\\daily.script"));
                } else if (step == 3) {
                    wizard->RadioButton_2_Step_3->setChecked(true);  // the days in use
                } else if (step == 4) {
                    wizard->CheckBox_1_Step_4->setChecked(true);
                } else if (step == 5) {
                    // The path lies in the temp folder, so whatever leaving this step writes stays
                    // there.
                    wizard->Edit_1_Step_5->setText(Q(dir / "NetLogon.bat"));
                }
            });
        }
        {
            auto* wizard = new TNewSecurity_Form(platform);
            // Steps without a line here, such as 2, 3 and 5, are left just as they open.
            WalkWizard(wizard, QStringLiteral("security settings"), visit, [&](int step) {
                if (step == 1) wizard->Edit_2_Step_1->setText(Q(dir / "Language.ini"));
                if (step == 4) wizard->Edit_2_Step_4->setText(Q(dir / "scripts"));
                if (step == 6) wizard->CheckBox_1_Step_6->setChecked(false);
            });
        }
        {
            auto* wizard = new TSendMail_Form(platform);
            WalkWizard(wizard, QStringLiteral("counter e-mail"), visit, [&](int step) {
                if (step == 2) wizard->Edit_1_Step_2->setText(Q(dir / "share/total.txt"));
            });
        }
    }

    test::WizardTestPlatform platform;
    TempDir dir;

private:
    QFont savedFont_;
};

TEST_F(EveryWindow, EveryTextIsWholeAt9And11And13Points) {
    for (int points : {9, 11, 13}) {
        SCOPED_TRACE(points);
        halvora::test::UseFontSize(points);
        // Starts again at zero for each font size. With the total checked below, a view that drops
        // out of the walk fails the test instead of going unchecked.
        int views = 0;
        VisitEveryView([&](QWidget* window, const QString& where) {
            ++views;
            const QStringList cut = halvora::test::CutTexts(window);
            EXPECT_TRUE(cut.isEmpty()) << where.toStdString() << " at " << points << " pt:\n"
                                       << cut.join(QLatin1Char('\n')).toStdString();
        });
        // The main window, the editor twice, 6 + 7 + 4 wizard steps.
        EXPECT_EQ(views, 20);
    }
}

TEST_F(EveryWindow, TheDesignSizesAreTheLeastSizes) {
    VisitEveryView([&](QWidget* window, const QString& where) {
        // The three wizards share the last size. The sizes are lower bounds, since a layout may
        // need more room: a main window of 340 by 80 passes, one of 330 by 80 does not.
        QSize design = qobject_cast<TForm1*>(window)            ? QSize(334, 71)
                       : qobject_cast<TNewScript_Form*>(window) ? QSize(510, 403)
                                                                : QSize(510, 328);
        EXPECT_GE(window->width(), design.width()) << where.toStdString();
        EXPECT_GE(window->height(), design.height()) << where.toStdString();
    });
}

TEST_F(EveryWindow, AccessKeysAreGivenAndUniqueWhereTheyAreSeenTogether) {
    VisitEveryView([&](QWidget* window, const QString& where) {
        const auto problems = halvora::test::CheckAccessKeys(window);
        EXPECT_TRUE(problems.Twice.isEmpty())
            << where.toStdString() << ":\n"
            << problems.Twice.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(problems.Missing.isEmpty())
            << where.toStdString() << ":\n"
            << problems.Missing.join(QLatin1Char('\n')).toStdString();
        // Each menu is checked by itself, not together with the window, so an entry may use a key
        // that a control of the window also has, but not one of its neighbours in the menu.
        for (const QMenu* menu : window->findChildren<QMenu*>()) {
            const auto entries = halvora::test::CheckAccessKeys(menu);
            EXPECT_TRUE(entries.Twice.isEmpty() && entries.Missing.isEmpty())
                << where.toStdString() << ", menu " << menu->objectName().toStdString() << ":\n"
                << (entries.Twice + entries.Missing).join(QLatin1Char('\n')).toStdString();
        }
    });
}

TEST_F(EveryWindow, AScreenReaderFindsANameForEveryControlItCanReach) {
    VisitEveryView([&](QWidget* window, const QString& where) {
        const QStringList unnamed = halvora::test::UnnamedFocusable(window);
        EXPECT_TRUE(unnamed.isEmpty()) << where.toStdString() << ":\n"
                                       << unnamed.join(QLatin1Char('\n')).toStdString();
    });
}

// Qt appends an application display name to every caption; the captions are
// the titles of the language file exactly.
TEST_F(EveryWindow, CaptionsAreTheLanguageFileTitlesAsTheyStand) {
    // windowTitle returns the text that was set, without anything Qt adds on screen, so the loop
    // cannot notice an added name. Unless it is set, the display name equals the application name;
    // it is compared again at the end in case building a window changed it.
    EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName());
    VisitEveryView([&](QWidget* window, const QString& where) {
        // A cast gives null for any other class, so the chain falls through to the mail wizard's
        // title.
        const char* key = qobject_cast<TForm1*>(window)              ? "TITLE"
                          : qobject_cast<TNewScript_Form*>(window)   ? "FORM_1_TITLE"
                          : qobject_cast<TNewNetlogon_Form*>(window) ? "FORM_2_TITLE"
                          : qobject_cast<TNewSecurity_Form*>(window) ? "FORM_3_TITLE"
                                                                     : "FORM_4_TITLE";
        EXPECT_EQ(window->windowTitle(), Text(key)) << where.toStdString();
    });
    EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName());
}

// Pictures of every view at 9 and 13 pt for a person to look at (the README
// shows some). Nothing is checked here. Runs only when HALVORA_SCREENSHOTS
// names a folder to write the PNG files into.
TEST_F(EveryWindow, Screenshots) {
    const char* folder = std::getenv("HALVORA_SCREENSHOTS");
    if (folder == nullptr || folder[0] == '\0') {
        GTEST_SKIP() << "set HALVORA_SCREENSHOTS to a folder to take the pictures";
    }
    std::filesystem::create_directories(folder);
    for (int points : {9, 13}) {
        halvora::test::UseFontSize(points);
        VisitEveryView([&](QWidget* window, const QString& where) {
            // The comma goes first, with its blank, then the other blanks: "logon launcher, step
            // 2" at 9 pt becomes admin-logon-launcher-step-2-9pt.png. View and size are both in
            // the name, so no picture overwrites another of the same run.
            QString name = where;
            name.replace(QStringLiteral(", "), QStringLiteral("-"))
                .replace(QLatin1Char(' '), QLatin1Char('-'));
            const QString file = QStringLiteral("%1/admin-%2-%3pt.png")
                                     .arg(QString::fromLocal8Bit(folder), name)
                                     .arg(points);
            EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
        });
    }
}

}  // namespace
}  // namespace halvora::admin
