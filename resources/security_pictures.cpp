// Pictures of the security settings wizard: the information mark beside its
// notes and the two marks of the workstation list (allowed, denied).
//
// Drawn on a 256 x 256 grid (scaledDrawing); nothing draws text.

#include <QPainterPath>

#include "resources/picture_kit.h"

using namespace picgen;

namespace {

const QColor kScreenFrame(0x45, 0x5a, 0x64);
const QColor kScreenGlass(0xb3, 0xe5, 0xfc);
const QColor kWhite(0xff, 0xff, 0xff);

// A round blue mark with a white dot and stem: "note this".
void drawInformation(QPainter& p) {
    prepare(p);
    p.setBrush(kBlueBack);
    p.drawEllipse(QRectF(16, 16, 224, 224));
    p.setBrush(kBlueFront);
    p.drawEllipse(QRectF(30, 30, 196, 196));
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(110, 56, 36, 36));
    p.drawRoundedRect(QRectF(112, 108, 32, 92), 12, 12);
}

// A small monitor on its foot, with room at the lower right for a badge.
void monitor(QPainter& p) {
    prepare(p);
    p.setBrush(kScreenFrame);
    p.drawRoundedRect(QRectF(12, 28, 200, 144), 16, 16);
    p.drawRect(QRectF(92, 172, 40, 28));
    p.drawRoundedRect(QRectF(56, 196, 112, 20), 8, 8);
    p.setBrush(kScreenGlass);
    p.drawRect(QRectF(28, 44, 168, 112));
}

void badge(QPainter& p, const QColor& colour) {
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(124, 124, 128, 128));
    p.setBrush(colour);
    p.drawEllipse(QRectF(134, 134, 108, 108));
}

void drawWorkstationAllowed(QPainter& p) {
    monitor(p);
    badge(p, kGreen);
    QPainterPath tick;
    tick.moveTo(160, 190);
    tick.lineTo(182, 212);
    tick.lineTo(220, 166);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWhite, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
}

void drawWorkstationDenied(QPainter& p) {
    monitor(p);
    badge(p, kRed);
    p.setBrush(kWhite);
    p.drawRoundedRect(QRectF(154, 178, 68, 20), 6, 6);
}

}  // namespace

HALVORA_PICTURE(SecurityInfo) { return scaledDrawing(32, drawInformation); }

HALVORA_PICTURE(WorkstationAllowed) { return scaledDrawing(16, drawWorkstationAllowed); }

HALVORA_PICTURE(WorkstationDenied) { return scaledDrawing(16, drawWorkstationDenied); }
