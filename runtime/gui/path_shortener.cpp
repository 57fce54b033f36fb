/*
 * Tries ever shorter forms of a path, longest chain of folders first, and returns the first one
 * whose measured width fits. The path is split into root, folders and name, and each candidate is
 * rebuilt from these parts, so doubled or trailing slashes vanish once anything is shortened. No
 * state is kept between calls.
 */
#include "runtime/gui/path_shortener.h"

#include <QStringList>

namespace halvora {

QString PathShortener::Shorten(const QString& path, const QFontMetrics& metrics, int maxWidth) {
    auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= maxWidth; };
    if (fits(path)) return path;

    const QChar separator = QLatin1Char('/');
    const QString root = path.startsWith(separator) ? QString(separator) : QString();
    QStringList folders = path.split(separator, Qt::SkipEmptyParts);
    // An empty path or one made only of slashes has no name to keep; takeLast below needs at least
    // one part.
    if (folders.isEmpty()) return path;
    const QString name = folders.takeLast();
    const QString ellipsis = QStringLiteral("...");

    // Drop the leading folders one at a time, keeping the root.
    for (qsizetype dropped = 1; dropped <= folders.size(); ++dropped) {
        QStringList kept = folders.mid(dropped);
        kept.prepend(ellipsis);
        kept.append(name);
        QString candidate = root + kept.join(separator);
        if (fits(candidate)) return candidate;
    }
    // For a relative path the loop's last step was already ".../name"; only a rooted one still has
    // that form left to try.
    if (!root.isEmpty() && !folders.isEmpty()) {
        QString candidate = ellipsis + separator + name;
        if (fits(candidate)) return candidate;
    }
    return name;
}

}  // namespace halvora
