// Pictures of the Administrator's step wizards beyond the shared header and
// browse glyph: the information sign beside the grey notes of a step.

#include <QPainter>
#include <QPainterPath>

#include "resources/picture_kit.h"

namespace {

using namespace picgen;

// A blue disc with a white "i" made of a dot and a rounded stem (no text:
// fonts differ between build machines).
void drawInformation(QPainter& p) {
    prepare(p);
    p.setBrush(kShadow);
    p.drawEllipse(QRectF(22, 30, 220, 220));
    p.setBrush(kPauseBlue);
    p.drawEllipse(QRectF(14, 14, 220, 220));
    p.setBrush(kBlueFront);
    p.drawEllipse(QRectF(30, 26, 188, 188));
    p.setBrush(kPaper);
    p.drawEllipse(QRectF(104, 52, 40, 40));
    QPainterPath stem;
    stem.addRoundedRect(QRectF(106, 106, 36, 96), 14, 14);
    p.drawPath(stem);
}

}  // namespace

HALVORA_PICTURE(InformationImage) { return scaledDrawing(32, drawInformation); }
