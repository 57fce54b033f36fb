// Share paths as scripts write them, and the URLs they become.

#include "runtime/core/share_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvora {
namespace {

struct GoodPath {
    std::string text;
    std::string url;
    std::string key;
};

TEST(SharePathTest, BothFormsAndMixedSeparatorsGiveTheSameUrl) {
    const std::vector<GoodPath> cases = {
        {"\\\\SERVER\\Backup\\PC07", "smb://SERVER/Backup/PC07", "server/backup/pc07"},
        {"smb://server/Backup/PC07", "smb://server/Backup/PC07", "server/backup/pc07"},
        {"SMB://nas.office.lan/backup", "smb://nas.office.lan/backup", "nas.office.lan/backup"},
        // The weekday folder is joined with a backslash onto either form.
        {"smb://srv/b/PC07\\Wednesday", "smb://srv/b/PC07/Wednesday", "srv/b/pc07/wednesday"},
        {"\\\\srv\\b\\\\x\\", "smb://srv/b/x", "srv/b/x"},
        {"\\\\srv\\C$", "smb://srv/C%24", "srv/c$"},
    };
    for (const GoodPath& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(LooksLikeSharePath(c.text));
        std::optional<SharePath> parsed = ParseSharePath(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(SmbUrl(*parsed), c.url);
        EXPECT_EQ(ShareKey(*parsed), c.key);
    }
}

TEST(SharePathTest, NamesAreEncodedSoTheyCannotChangeTheUrl) {
    std::optional<SharePath> parsed =
        ParseSharePath("\\\\srv\\Team Share\\a?b#c\\x%2Fy\\user@host:1\\\xC3\xA9t\xC3\xA9");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(SmbUrl(*parsed),
              "smb://srv/Team%20Share/a%3Fb%23c/x%252Fy/user%40host%3A1/%C3%A9t%C3%A9");
    EXPECT_EQ(EncodeUrlName("a-b_c.d~e"), "a-b_c.d~e");
}

TEST(SharePathTest, MalformedOrHostilePathsAreRefused) {
    const std::vector<std::string> refused = {
        "\\\\",                       // nothing after the prefix
        "\\\\server",                 // no share
        "\\\\server\\",               // empty share
        "smb://",                     // no server
        "smb:///share/x",             // empty server
        "\\\\\\server\\share",        // a separator where the server belongs
        "smb://user:pw@srv/share",    // a login must never come from a script
        "smb://srv:445/share",        // nor a port
        "smb://../share",             // a server of dots
        "\\\\srv\\sh*re",             // a character SMB forbids in a share name
        "\\\\srv\\..\\x",             // a share of dots
        "\\\\srv\\share\\..\\other",  // climbing out of the named folder
        "\\\\srv\\share\\a\\.\\b",
        "\\\\srv\\share\\a\tb",  // control characters
        "\\\\srv\\share\\a\nb",
        std::string("\\\\srv\\share\\a\x7f"),
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(LooksLikeSharePath(text));
        EXPECT_FALSE(ParseSharePath(text).has_value());
    }
}

TEST(SharePathTest, LocalPathsAreNoSharePaths) {
    for (const std::string text : {"/home/ann/Backup", "\\server\\share", "smb:/srv/share",
                                   "./smb://srv/share", "", "X:\\Backup"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LooksLikeSharePath(text));
        EXPECT_FALSE(ParseSharePath(text).has_value());
    }
}

}  // namespace
}  // namespace halvora
