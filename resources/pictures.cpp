// Registration of the picture resources and their paths.
#include "resources/pictures.h"

#include <QtGlobal>

void HalvoraInitPictures() {
    // Pulls the resource object file out of the static library and registers
    // it; a second registration of the same data is ignored by Qt.
    Q_INIT_RESOURCE(halvora_pictures);
}

QString HalvoraPicturePath(const char* name) {
    return QStringLiteral(":/pictures/") + QString::fromLatin1(name) + QStringLiteral(".png");
}
