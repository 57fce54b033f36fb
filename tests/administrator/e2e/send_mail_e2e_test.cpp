// The counter e-mail from end to end: the real runtime writes the totals
// file, the Administrator's main window opens the wizard, which is driven
// through its four steps and hands the file to a stand-in xdg-email (the only
// program in PATH) that notes its arguments and the attachment; the counts
// must then survive in the dated copy while the next backup starts anew.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "administrator/core/counter_mail.h"
#include "administrator/gui/main_form.h"
#include "administrator/gui/send_mail_form.h"
#include "common/core/language.h"
#include "common/gui/desktop_platform.h"
#include "tests/administrator/wizard_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using halvora::test::ReadFile;
using halvora::test::WriteFile;
using ::testing::ElementsAre;

// The desktop platform of the program, with its folder set to the test's
// installed copy and documents never really opened.
class InstalledPlatform : public DesktopPlatform {
public:
    explicit InstalledPlatform(std::string folder) : folder_(std::move(folder)) {}
    std::string ProgramFolder() override { return folder_; }
    bool OpenDocument(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    std::vector<std::string> opened;

private:
    std::string folder_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

class CounterMailEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Blanks and quotes in the share's name reach xdg-email unharmed.
        share_ = dir_ / "office share 'B' \"2\"";
        counter_ = share_ + "/total.txt";
        program_ = halvora::test::MakeProgramFolder(
            dir_.path(),
            halvora::test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + counter_ + "\r\n"));
        WriteFile(dir_ / "daily.script",
                  "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + " /A:FALSE\r\n");
        // The stand-in mail program: its arguments one per line, then a copy
        // of what it was given to attach.
        WriteFile(dir_ / "fakebin/xdg-email",
                  "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HALVORA_TEST_MAIL/args\"\n"
                  "while [ $# -gt 0 ]; do\n"
                  "  if [ \"$1\" = --attach ]; then /bin/cat \"$2\" > "
                  "\"$HALVORA_TEST_MAIL/attached\"; fi\n"
                  "  shift\n"
                  "done\n"
                  "exit 0\n");
        ASSERT_EQ(::chmod((dir_ / "fakebin/xdg-email").c_str(), 0755), 0);
        fs::create_directories(dir_ / "mail");
        fs::create_directories(dir_ / "tmp");
    }

    // One backup of the source tree by the real runtime.
    void Backup() {
        halvora::test::ProcessOptions options;
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"HALVORA_NONINTERACTIVE", "1"},
                               {"HALVORA_FAKE_EFFECTS", dir_ / "effects.log"},
                               {"LC_ALL", "C"}};
        options.workingFolder = dir_.path();
        options.timeout = 120s;
        halvora::test::ProcessResult r = halvora::test::RunProcess(
            {program_ + "/halvora", "/BACKUP", dir_ / "daily.script", "/DAY:ALL"}, options);
        ASSERT_EQ(r.exitCode, 0) << r.standardError;
    }

    std::vector<std::string> SentCopies() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(share_)) {
            std::string name = e.path().filename().string();
            if (name.starts_with("total.txt.sent-")) names.push_back(name);
        }
        return names;
    }

    halvora::test::TempDir dir_;
    std::string share_;
    std::string counter_;
    std::string program_;
};

TEST_F(CounterMailEndToEnd, MailsTheTotalsAndKeepsTheirCountsInTheDatedCopy) {
    WriteFile(dir_ / "src/a.bin", std::string(1'500'000, 'a'));
    WriteFile(dir_ / "src/b.bin", std::string(1'100'000, 'b'));
    WriteFile(dir_ / "src/c.txt", "c");
    Backup();
    const std::string counted = ReadFile(counter_);
    ASSERT_EQ(counted, "3\r\n3\r\n");  // 2.6 MB rounds to 3, in 3 files

    InstalledPlatform platform(program_ + "/");
    ASSERT_TRUE(LoadAdministratorLanguage(platform));
    std::vector<int> stepsSeen;
    {
        ScopedEnv path("PATH", dir_ / "fakebin");
        ScopedEnv tmp("TMPDIR", dir_ / "tmp");
        ScopedEnv cache("XDG_CACHE_HOME", dir_ / "cache");
        ScopedEnv mail("HALVORA_TEST_MAIL", dir_ / "mail");
        TForm1 form(platform);
        form.show();
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* wizard = qobject_cast<TSendMail_Form*>(QApplication::activeModalWidget());
            if (wizard == nullptr || !wizard->isVisible() || stepsSeen.size() > 8) return;
            stepsSeen.push_back(wizard->Step());
            if (wizard->Step() == 2) {
                wizard->Edit_1_Step_2->setText(QString::fromLocal8Bit(counter_.c_str()));
            }
            wizard->Button2->click();
        });
        driver.start(10);
        form.Button_4->click();  // returns when the wizard has closed
        driver.stop();
    }
    FreeLanguage();
    EXPECT_THAT(stepsSeen, ElementsAre(1, 2, 3, 4));

    // What the mail program was given: each field one argument, the
    // attachment a private copy under the name the maker expects.
    std::vector<std::string> args = LinesOf(ReadFile(dir_ / "mail/args"));
    ASSERT_EQ(args.size(), 7u) << ReadFile(dir_ / "mail/args");
    EXPECT_EQ(args[0], "--subject");
    EXPECT_EQ(args[1], "Halvora Counter file");
    EXPECT_EQ(args[2], "--body");
    EXPECT_EQ(args[3], "Halvora.lite.SHOW_COMPANY=TRUE");
    EXPECT_EQ(args[4], "--attach");
    // The copy waits in the one folder of our own until the next mail, and
    // nothing is left in the temp folder.
    EXPECT_EQ(args[5], dir_ / "cache/halvora/counter-mail/Halvora.lite.counter.txt");
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    EXPECT_EQ(args[6], HALVORA_COUNTER_ADDRESS);
    EXPECT_EQ(ReadFile(dir_ / "mail/attached"), counted);

    // The counts went aside, not away.
    std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    EXPECT_THAT(SentCopies(), ElementsAre(std::string("total.txt.sent-") + today));
    ASSERT_EQ(SentCopies().size(), 1u);
    const std::string sent = share_ + "/" + SentCopies()[0];
    EXPECT_EQ(ReadFile(sent), counted);
    EXPECT_FALSE(halvora::test::Exists(counter_));

    // The next backup starts a new count and leaves the sent one alone.
    WriteFile(dir_ / "src/d.bin", std::string(1'000'000, 'd'));
    Backup();
    EXPECT_EQ(ReadFile(counter_), "1\r\n1\r\n");
    EXPECT_EQ(ReadFile(sent), counted);
}

}  // namespace
}  // namespace halvora::admin
