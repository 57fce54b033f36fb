#pragma once
// Fits a path into a pixel width the way the backup window shows it: the file
// name always stays; leading folders give way one by one to "...", and the
// root goes last. "/home/ann/docs/a.txt" may become "/.../docs/a.txt",
// "/.../a.txt", ".../a.txt" and finally "a.txt", which is shown even when it
// does not fit.

#include <QFontMetrics>
#include <QString>

namespace halvora {

class PathShortener {
public:
    static QString Shorten(const QString& path, const QFontMetrics& metrics, int maxWidth);
};

}  // namespace halvora
