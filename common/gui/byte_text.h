#pragma once
// Paths and values of our 8-bit files shown in and taken from text fields
// without losing a byte: valid UTF-8 becomes its characters; any other byte
// (a Latin-1 name from an old share, say) becomes a private-use character
// U+F780..U+F7FF and turns back into the same byte.

#include <QString>
#include <string>

namespace halvora {

QString TextOfBytes(const std::string& bytes);
std::string BytesOfText(const QString& text);

}  // namespace halvora
