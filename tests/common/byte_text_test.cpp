// The one rule by which our programs show the bytes of names and values.

#include "common/gui/byte_text.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

TEST(ByteText, EveryByteComesBackAndValidUtf8IsShownAsItsCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        QString shown;
    } cases[] = {
        {"plain ASCII", "C:/Data/a.txt", QStringLiteral("C:/Data/a.txt")},
        {"UTF-8", "M\xC3\xBCller", QStringLiteral(u"M\u00FCller")},
        {"a Latin-1 name from an old share", "M\xFCller", QStringLiteral(u"M\uF7FCller")},
        {"a cut UTF-8 sequence at the end", "a\xC3", QStringLiteral(u"a\uF7C3")},
        {"an overlong form", "\xC0\xAF", QStringLiteral(u"\uF7C0\uF7AF")},
        {"a surrogate in UTF-8", "\xED\xA0\x80", QStringLiteral(u"\uF7ED\uF7A0\uF780")},
        {"four bytes", "\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"a NUL and controls", std::string("a\0b\x01", 4), QString::fromUtf16(u"a\0b\x01", 4)},
        // The raw-byte characters themselves, written as UTF-8, must not be
        // read back as the bytes they stand for.
        {"a raw-byte character in UTF-8", "\xEF\x9F\xBC", QStringLiteral(u"\uF7EF\uF79F\uF7BC")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextOfBytes(c.bytes), c.shown);
        EXPECT_EQ(BytesOfText(TextOfBytes(c.bytes)), c.bytes);
    }
}

TEST(ByteText, EverySingleByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        std::string bytes(1, static_cast<char>(b));
        EXPECT_EQ(BytesOfText(TextOfBytes(bytes)), bytes) << b;
    }
}

}  // namespace
}  // namespace halvora
