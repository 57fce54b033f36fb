// The counter e-mail: its fields, and how it reaches the mail program.

#include "administrator/core/counter_mail.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/core/text_file.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using test::Exists;
using test::ReadFile;
using test::WriteFile;

// Only the note depends on the check box; the subject, recipient and attachment name stay the
// same, and the attachment name does not follow the counter file's own name.
TEST(CounterMail, FieldsFollowTheCheckBox) {
    struct Case {
        bool showCompany;
        const char* note;
    };
    for (const Case& c : {Case{true, "Halvora.lite.SHOW_COMPANY=TRUE"},
                          Case{false, "Halvora.lite.SHOW_COMPANY=FALSE"}}) {
        MailMessage m = CounterMailMessage("/srv/share/my totals 2026.txt", c.showCompany);
        EXPECT_EQ(m.Subject, "Halvora Counter file");
        EXPECT_EQ(m.NoteText, c.note);
        EXPECT_EQ(m.RecipientName, "Halvora.lite");
        EXPECT_EQ(m.RecipientAddress, HALVORA_COUNTER_ADDRESS);
        EXPECT_EQ(m.AttachmentPath, "/srv/share/my totals 2026.txt");
        EXPECT_EQ(m.AttachmentName, "Halvora.lite.counter.txt");
    }
}

// The source name holds blanks and both kinds of quotes, so a copy step that mishandled them would
// fail here or leave the wrong content.
TEST(CounterMail, AttachmentIsAPrivateCopyUnderItsShownName) {
    test::TempDir dir;
    WriteFile(dir / "odd 'name' \"x\".txt", "MB=12\r\nFILES=34\r\n");
    MailMessage m = CounterMailMessage(dir / "odd 'name' \"x\".txt", true);
    std::string copy = CopyAttachmentPrivately(m, dir / "mail");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.substr(copy.rfind('/') + 1), "Halvora.lite.counter.txt");
    EXPECT_EQ(ReadFile(copy), "MB=12\r\nFILES=34\r\n");
    struct stat folder {
    }, file{};
    ASSERT_EQ(::stat(ParentFolder(copy).c_str(), &folder), 0);
    ASSERT_EQ(::stat(copy.c_str(), &file), 0);
    // The mask drops the file type bits from the mode, leaving the permissions: the owner alone
    // may enter the folder and read or write the copy.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    // The next send clears the last one's copy: one copy at a time, in one
    // folder of our own.
    WriteFile(dir / "mail/Old attachment.txt", "old");
    // The folder already holds the first copy and a foreign file; the second call removes both and
    // ends at the same path, without a numbered name.
    std::string again = CopyAttachmentPrivately(m, dir / "mail");
    EXPECT_EQ(again, dir / "mail/Halvora.lite.counter.txt");
    EXPECT_FALSE(Exists(dir / "mail/Old attachment.txt"));
    std::string third = CopyAttachmentPrivately(m, dir / "mail");
    EXPECT_EQ(third, again);
    // Counts everything in the folder that is not a directory, so leftovers under other names
    // would show after three sends.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "mail"))
        entries += !e.is_directory();
    EXPECT_EQ(entries, 1u);
    // A source that cannot be copied is reported by an empty path.
    EXPECT_TRUE(CopyAttachmentPrivately(CounterMailMessage(dir / "missing.txt", true), dir / "mail")
                    .empty());
    // A folder that is a link (someone else's doing) is never written through.
    std::filesystem::create_directory(dir / "elsewhere");
    // The link points to a real, empty folder, so writing through it would be possible; the empty
    // target proves that nothing went there.
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "linked");
    EXPECT_TRUE(CopyAttachmentPrivately(m, dir / "linked").empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
}

// The path with a blank and quotes must arrive unchanged as one element, with no shell quoting
// added. The order matters too: the fake program below takes the attachment from the sixth
// position.
TEST(CounterMail, XdgEmailGetsEachFieldAsOneArgument) {
    MailMessage m = CounterMailMessage("/x", false);
    const std::string copy = "/tmp/halvora-mail-ab c/it's \"here\"/Halvora.lite.counter.txt";
    EXPECT_EQ(XdgEmailArguments(m, copy),
              (std::vector<std::string>{"--subject", "Halvora Counter file", "--body",
                                        "Halvora.lite.SHOW_COMPANY=FALSE", "--attach", copy,
                                        HALVORA_COUNTER_ADDRESS}));
}

// A fake xdg-email first in PATH that writes its arguments, one per line,
// and the attachment's content, then ends with a chosen status.
class XdgEmailTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        oldPath_ = path ? path : "";
        // Only the fake: a real mail program must never be reached.
        ::setenv("PATH", (dir_ / "bin").c_str(), 1);
        WriteFile(dir_ / "totals with blank.txt", "MB=7\r\n");
    }
    void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

    // Argument 6 is the path after --attach: --subject, its text, --body, its text and --attach
    // come first. cat is called by its full path because PATH holds nothing but the fake's folder.
    void FakeXdgEmail(int status) {
        std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                             dir_ / "args" + "'\n/bin/cat \"$6\" > '" + dir_ / "attached" +
                             "'\nexit " + std::to_string(status) + "\n";
        WriteFile(dir_ / "bin/xdg-email", script);
        // Without the execute bit the script could not be started as a program.
        ASSERT_EQ(::chmod((dir_ / "bin/xdg-email").c_str(), 0755), 0);
    }
    // Uses the folder "tmp" for the private copy, which each test creates before it calls this.
    MailHandOver Send() {
        return SendWithXdgEmail(CounterMailMessage(dir_ / "totals with blank.txt", true),
                                dir_ / "tmp", std::chrono::seconds(30));
    }

    test::TempDir dir_;
    std::string oldPath_;
};

// Each argument is printed in brackets on its own line, so a subject split at its blanks would
// give three lines instead of "[Halvora Counter file]".
TEST_F(XdgEmailTest, HandOverPassesTheArgumentVector) {
    FakeXdgEmail(0);
    ASSERT_TRUE(CreateFolders(dir_ / "tmp"));
    EXPECT_EQ(Send(), MailHandOver::HandedOver);
    std::string args = ReadFile(dir_ / "args");
    EXPECT_TRUE(
        args.starts_with("[--subject]\n[Halvora Counter file]\n[--body]\n"
                         "[Halvora.lite.SHOW_COMPANY=TRUE]\n[--attach]\n[" +
                         dir_ / "tmp/Halvora.lite.counter.txt]\n"))
        << args;
    EXPECT_TRUE(args.ends_with("/Halvora.lite.counter.txt]\n[" HALVORA_COUNTER_ADDRESS "]\n"))
        << args;
    // The fake read the attachment while it ran, so the copy was in place and complete by then.
    EXPECT_EQ(ReadFile(dir_ / "attached"), "MB=7\r\n");
}

TEST_F(XdgEmailTest, FailuresAreToldApart) {
    ASSERT_TRUE(CreateFolders(dir_ / "tmp"));
    ASSERT_TRUE(CreateFolders(dir_ / "bin"));
    // Must come before the first FakeXdgEmail call, while the bin folder is still empty.
    EXPECT_EQ(Send(), MailHandOver::NoMailProgram);  // none in PATH
    struct Case {
        int status;
        MailHandOver result;
    };
    // Status 3 is how xdg-email says that a tool it needs was not found, so it gives the same
    // result as having no xdg-email at all; 4 and 1 are plain failures.
    for (const Case& c : {Case{3, MailHandOver::NoMailProgram}, Case{4, MailHandOver::Failed},
                          Case{1, MailHandOver::Failed}}) {
        FakeXdgEmail(c.status);
        EXPECT_EQ(Send(), c.result) << c.status;
    }
}

// The path depends on which files exist: the test itself writes each dated name before asking
// again, and the suffix goes from none to -2 and then -3.
TEST(CounterMail, DatedCopyNeverReplacesAnEarlierOne) {
    test::TempDir dir;
    std::tm day{};
    day.tm_year = 2026 - 1900;
    // Months count from 0 in std::tm, so 11 is December.
    day.tm_mon = 11;
    day.tm_mday = 16;
    day.tm_hour = 12;
    // Lets mktime work out whether summer time applies; noon keeps the local date well away from
    // midnight.
    day.tm_isdst = -1;
    std::time_t noon = std::mktime(&day);
    const std::string counter = dir / "total.txt";
    EXPECT_EQ(DatedCopyPath(counter, noon), counter + ".sent-2026-12-16");
    WriteFile(counter + ".sent-2026-12-16", "sent in the morning");
    EXPECT_EQ(DatedCopyPath(counter, noon), counter + ".sent-2026-12-16-2");
    WriteFile(counter + ".sent-2026-12-16-2", "sent at ten");
    EXPECT_EQ(DatedCopyPath(counter, noon), counter + ".sent-2026-12-16-3");
}

}  // namespace
}  // namespace halvora
