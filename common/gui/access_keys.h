#pragma once
// Captions carry their access key as "&" (from Language.ini). Where a caption
// is reused as plain text (a message, a dialog title, an accessible name) the
// marker must not show.

#include <QString>

namespace halvora {

// "&Source folder" -> "Source folder"; "&&" stays one "&".
QString WithoutAccessKey(const QString& caption);

// The access key of a caption, upper-cased; a null QChar when it has none.
QChar AccessKeyOf(const QString& caption);

}  // namespace halvora
