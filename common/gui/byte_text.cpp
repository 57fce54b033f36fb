/*
 * Converts bytes to text and back by decoding UTF-8 strictly and giving each byte that does not
 * fit a character of its own. Byte E9 alone becomes U+F7E9 and returns as E9.
 */
#include "common/gui/byte_text.h"

#include <QList>

namespace halvora {

namespace {
constexpr char32_t kRawByteBase = 0xF700;

// Length of the valid UTF-8 sequence at i, or 0.
size_t Utf8Length(const std::string& s, size_t i, char32_t& code) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    size_t length;
    if (b < 0x80) {
        code = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates, values beyond Unicode and our own raw-byte
    // characters are not taken as text.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // The minimum is looked up by length: E0 80 80 decodes to 0, below 0x800, and is refused. A
    // genuine U+F7E9 (EF 9F A9) is refused too, or it would come back as the single byte E9; its
    // three bytes are kept one by one.
    if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        (code >= kRawByteBase + 0x80 && code <= kRawByteBase + 0xFF)) {
        return 0;
    }
    return length;
}
}  // namespace

QString TextOfBytes(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t code = 0;
        size_t length = Utf8Length(bytes, i, code);
        if (length == 0) {
            // Only one byte is used up, so decoding resumes at the next: C3 41 becomes U+F7C3 and
            // "A". Bytes below 80 never get here.
            code = kRawByteBase + static_cast<unsigned char>(bytes[i]);
            length = 1;
        }
        text += QString::fromUcs4(&code, 1);
        i += length;
    }
    return text;
}

std::string BytesOfText(const QString& text) {
    std::string bytes;
    // Whole code points are needed, as a character beyond U+FFFF is two QChars that cannot be
    // converted singly.
    const QList<uint> codes = text.toUcs4();
    for (char32_t code : codes) {
        if (code >= kRawByteBase + 0x80 && code <= kRawByteBase + 0xFF) {
            bytes += static_cast<char>(code - kRawByteBase);
        } else {
            bytes += QString::fromUcs4(&code, 1).toStdString();
        }
    }
    return bytes;
}

}  // namespace halvora
