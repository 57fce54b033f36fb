/*
 * Reads "&" markers in captions, taking "&&" as one literal "&": "Save && E&xit" becomes "Save &
 * Exit" with key X.
 */
#include "common/gui/access_keys.h"

namespace halvora {

QString WithoutAccessKey(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A lone "&" at the very end marks nothing and stays.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        plain += caption[i];
    }
    return plain;
}

QChar AccessKeyOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] != QLatin1Char('&')) return caption[i + 1].toUpper();
        ++i;
    }
    return QChar();
}

}  // namespace halvora
