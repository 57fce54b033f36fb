// The credentials file of a share login: its checks and its lines.

#include "runtime/core/share_credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(ShareCredentialsTest, ReadsTheLinesOfSmbclientsFormat) {
    // Keys match in any case, blanks and tabs around the equals sign go, and both CRLF and LF end
    // a line. The comment, the unknown key and the line without an equals sign are passed over and
    // do not disturb the other values.
    ShareCredentials c = ParseShareCredentials(
        "# office login\r\n"
        "username = ann\r\n"
        "Password=  s3cret = with blanks \r\n"
        "DOMAIN\t=\tOFFICE\n"
        "unknown=1\n"
        "no equals sign here\n");
    EXPECT_EQ(c.username, "ann");
    // Blanks before the value go, the rest belongs to the password.
    EXPECT_EQ(c.password, "s3cret = with blanks ");
    EXPECT_EQ(c.domain, "OFFICE");
}

TEST(ShareCredentialsTest, DomainInTheUsernameCountsWhenNoDomainLineGivesOne) {
    // Both separators split the name: OFFICE\ann here, OTHER/ann below. There the domain line wins
    // over OTHER, yet the prefix is still cut off, so the username is ann in both cases.
    ShareCredentials fromName = ParseShareCredentials("username=OFFICE\\ann\npassword=x\n");
    EXPECT_EQ(fromName.username, "ann");
    EXPECT_EQ(fromName.domain, "OFFICE");
    ShareCredentials both = ParseShareCredentials("username=OTHER/ann\ndomain=OFFICE\n");
    EXPECT_EQ(both.username, "ann");
    EXPECT_EQ(both.domain, "OFFICE");
}

TEST(ShareCredentialsTest, AFileOnlyItsOwnerCanReadIsRead) {
    TempDir dir;
    std::string path = dir / "login";
    WriteFile(path, "username=ann\npassword=pw\n");
    // Set the mode outright: the one a new file gets depends on the umask, and a single bit for
    // group or others would have it refused.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    CredentialsResult result = ReadShareCredentials(path, ::geteuid());
    ASSERT_EQ(result.problem, CredentialsProblem::None);
    EXPECT_EQ(result.credentials.username, "ann");
    EXPECT_EQ(result.credentials.password, "pw");
    // The owner's own write permission makes no difference: 0400 passes just as 0600 does.
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    EXPECT_EQ(ReadShareCredentials(path, ::geteuid()).problem, CredentialsProblem::None);
}

TEST(ShareCredentialsTest, FilesOthersCouldReadOrSwapAreRefused) {
    TempDir dir;
    std::string path = dir / "login";
    WriteFile(path, "username=ann\npassword=pw\n");
    // Each mode adds exactly one bit to 0600, so that none can hide behind another: 0640 lets the
    // group read, 0602 lets others write, 0601 lets others execute.
    for (mode_t mode : {0640, 0604, 0620, 0602, 0610, 0601}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        CredentialsResult result = ReadShareCredentials(path, ::geteuid());
        EXPECT_EQ(result.problem, CredentialsProblem::OpenToOthers);
        // A refusal must not hand out what the file holds, although its password line would parse.
        EXPECT_TRUE(result.credentials.password.empty());
    }
    // Back to a mode that passes, so that ownership alone decides the next check. The file belongs
    // to the effective user, and one id higher is somebody else.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadShareCredentials(path, ::geteuid() + 1).problem, CredentialsProblem::OtherOwner);

    std::string link = dir / "link";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // The target of the link would pass by itself, so it is the link that is refused and not what
    // it points to.
    EXPECT_EQ(ReadShareCredentials(link, ::geteuid()).problem, CredentialsProblem::NotRegular);
    EXPECT_EQ(ReadShareCredentials(dir.path(), ::geteuid()).problem,
              CredentialsProblem::NotRegular);
    std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer appears. None does here, so the
    // check also has to come back without waiting for one.
    EXPECT_EQ(ReadShareCredentials(pipe, ::geteuid()).problem, CredentialsProblem::NotRegular);
    EXPECT_EQ(ReadShareCredentials(dir / "missing", ::geteuid()).problem,
              CredentialsProblem::Unreadable);
}

TEST(ShareCredentialsTest, AFileWithoutUsernameOrFarTooLargeIsRefused) {
    TempDir dir;
    std::string path = dir / "login";
    WriteFile(path, "password=pw\n");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadShareCredentials(path, ::geteuid()).problem, CredentialsProblem::NoUsername);
    // The username line is valid and the padding is one long comment line, so only the size can be
    // the reason for the refusal.
    WriteFile(path, "username=ann\n" + std::string(100 * 1024, '#'));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadShareCredentials(path, ::geteuid()).problem, CredentialsProblem::TooLarge);
}

TEST(ShareCredentialsTest, ATildeNamesTheFileInTheHomeOfTheUserWhoRuns) {
    const char* saved = std::getenv("HOME");
    // Copied at once, because the setenv calls below may invalidate the string getenv returned.
    // Afterwards saved only tells whether HOME was set at all, which decides between restoring and
    // removing it.
    std::string before = saved != nullptr ? saved : "";
    struct Case {
        const char* home;
        const char* setting;
        const char* path;
    } cases[] = {
        {"/home/ann", "~/.config/halvora/share.cred", "/home/ann/.config/halvora/share.cred"},
        {"/home/ann/", "~/share.cred", "/home/ann/share.cred"},
        {"/", "~/share.cred", "/share.cred"},
        // Only the user's own home: another user's and a bare tilde stay as
        // written, and so fail as files that cannot be read.
        {"/home/ann", "~bob/share.cred", "~bob/share.cred"},
        {"/home/ann", "~", "~"},
        {"/home/ann", "/etc/halvora/share.cred", "/etc/halvora/share.cred"},
        {"/home/ann", "share~/x", "share~/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home) + " " + c.setting);
        ASSERT_EQ(::setenv("HOME", c.home, 1), 0);
        // A slash that ends HOME is not doubled: /home/ann/ with ~/share.cred gives
        // /home/ann/share.cred, and a HOME of / gives /share.cred. A tilde further inside, as in
        // share~/x, is an ordinary character.
        EXPECT_EQ(CredentialsFilePath(c.setting), c.path);
    }
    if (saved != nullptr) {
        ::setenv("HOME", before.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

}  // namespace
}  // namespace halvora
