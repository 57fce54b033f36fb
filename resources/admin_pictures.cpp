// Pictures of the Administrator: its program icon, the five tool-bar buttons
// of the main window, the images of the script menu, the header picture and
// the browse glyph that every wizard shares, and the two job-kind images of
// the script editor.
//
// Everything is drawn on a 256 x 256 grid (scaledDrawing) so each picture
// can be made in any size; nothing draws text.

#include <QPainterPath>
#include <QtMath>

#include "resources/picture_kit.h"

using namespace picgen;

namespace {

const QColor kNavy(0x1a, 0x23, 0x7e);
const QColor kPencilBody(0xff, 0xb3, 0x00);
const QColor kPencilTip(0xf3, 0xd2, 0xa2);
const QColor kScreen(0x26, 0x32, 0x38);
const QColor kEnvelope(0xfa, 0xfa, 0xfa);
const QColor kEnvelopeEdge(0x90, 0xa4, 0xae);
const QColor kWhite(0xff, 0xff, 0xff);

// A script page, the shape that stands for a backup script everywhere.
void scriptPage(QPainter& p, const QPointF& centre, qreal scale) {
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    page(p, 16.8, 21.6);
    p.restore();
}

// A pencil lying from the lower left to the upper right, its tip at `tip`.
void pencil(QPainter& p, const QPointF& tip, qreal length, qreal width) {
    p.save();
    p.translate(tip);
    p.rotate(-45);
    // Along +x from the tip: point, wood, body, eraser.
    const qreal tipLen = width * 1.3;
    QPolygonF wood;
    wood << QPointF(0, 0) << QPointF(tipLen, -width / 2) << QPointF(tipLen, width / 2);
    p.setBrush(kPencilTip);
    p.drawPolygon(wood);
    QPolygonF lead;
    lead << QPointF(0, 0) << QPointF(tipLen * 0.35, -width * 0.18)
         << QPointF(tipLen * 0.35, width * 0.18);
    p.setBrush(kSlate);
    p.drawPolygon(lead);
    p.setBrush(kPencilBody);
    p.drawRect(QRectF(tipLen, -width / 2, length - tipLen - width, width));
    p.setBrush(kRed);
    p.drawRoundedRect(QRectF(length - width, -width / 2, width, width), width * 0.25, width * 0.25);
    p.restore();
}

// A round badge with a white rim, as on the other programs' icons.
void badge(QPainter& p, const QPointF& centre, qreal radius, const QColor& colour) {
    p.setBrush(kWhite);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(colour);
    p.drawEllipse(centre, radius * 0.86, radius * 0.86);
}

// A gear of eight teeth with a hole.
void gear(QPainter& p, const QPointF& c, qreal radius, const QColor& colour) {
    QPainterPath shape;
    shape.addEllipse(c, radius * 0.78, radius * 0.78);
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-radius * 0.2, -radius, radius * 0.4, radius * 0.5),
                             radius * 0.08, radius * 0.08);
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(45.0 * i);
        shape = shape.united(t.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(c, radius * 0.32, radius * 0.32);
    p.setBrush(colour);
    p.drawPath(shape.subtracted(hole));
}

// The question mark of the help button, drawn as strokes.
void questionMark(QPainter& p, const QPointF& c, qreal size, const QColor& colour) {
    QPainterPath hook;
    const QRectF arc(c.x() - size * 0.32, c.y() - size * 0.62, size * 0.64, size * 0.6);
    hook.arcMoveTo(arc, 160);
    hook.arcTo(arc, 160, -230);
    hook.lineTo(c.x(), c.y() + size * 0.1);
    hook.lineTo(c.x(), c.y() + size * 0.2);
    p.setPen(QPen(colour, size * 0.17, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(c.x(), c.y() + size * 0.48), size * 0.11, size * 0.11);
}

// A shield with a check mark.
void shield(QPainter& p, const QRectF& r, const QColor& colour) {
    QPainterPath outline;
    outline.moveTo(r.center().x(), r.top());
    outline.cubicTo(QPointF(r.center().x() + r.width() * 0.25, r.top() + r.height() * 0.1),
                    QPointF(r.right() - r.width() * 0.1, r.top() + r.height() * 0.12),
                    QPointF(r.right(), r.top() + r.height() * 0.12));
    outline.cubicTo(QPointF(r.right(), r.top() + r.height() * 0.62),
                    QPointF(r.center().x() + r.width() * 0.2, r.bottom() - r.height() * 0.1),
                    QPointF(r.center().x(), r.bottom()));
    outline.cubicTo(QPointF(r.center().x() - r.width() * 0.2, r.bottom() - r.height() * 0.1),
                    QPointF(r.left(), r.top() + r.height() * 0.62),
                    QPointF(r.left(), r.top() + r.height() * 0.12));
    outline.cubicTo(QPointF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.12),
                    QPointF(r.center().x() - r.width() * 0.25, r.top() + r.height() * 0.1),
                    QPointF(r.center().x(), r.top()));
    p.setBrush(colour);
    p.drawPath(outline);
    p.setPen(QPen(kWhite, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF tick;
    tick << QPointF(r.left() + r.width() * 0.28, r.top() + r.height() * 0.5)
         << QPointF(r.left() + r.width() * 0.45, r.top() + r.height() * 0.66)
         << QPointF(r.left() + r.width() * 0.74, r.top() + r.height() * 0.34);
    p.drawPolyline(tick);
    p.setPen(Qt::NoPen);
}

// A closed envelope.
void envelope(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kEnvelopeEdge, r.width() * 0.03, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kEnvelope);
    p.drawRoundedRect(r, r.width() * 0.05, r.width() * 0.05);
    QPolygonF flap;
    flap << r.topLeft() + QPointF(r.width() * 0.03, r.height() * 0.04)
         << QPointF(r.center().x(), r.top() + r.height() * 0.58)
         << r.topRight() + QPointF(-r.width() * 0.03, r.height() * 0.04);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(flap);
    p.setPen(Qt::NoPen);
}

// A monitor whose screen shows the start triangle: the runtime at logon.
void monitor(QPainter& p, const QRectF& r) {
    const qreal standH = r.height() * 0.2;
    const QRectF case_(r.left(), r.top(), r.width(), r.height() - standH);
    p.setBrush(kSlateLight);
    p.drawRoundedRect(
        QRectF(r.center().x() - r.width() * 0.08, case_.bottom() - 4, r.width() * 0.16, standH), 2,
        2);
    p.drawRoundedRect(QRectF(r.center().x() - r.width() * 0.25, r.bottom() - r.height() * 0.06,
                             r.width() * 0.5, r.height() * 0.06),
                      3, 3);
    p.setBrush(kSlate);
    p.drawRoundedRect(case_, r.width() * 0.06, r.width() * 0.06);
    const QRectF screen =
        case_.adjusted(r.width() * 0.07, r.width() * 0.07, -r.width() * 0.07, -r.width() * 0.07);
    p.setBrush(kScreen);
    p.drawRect(screen);
    const qreal s = screen.height() * 0.62;
    playTriangle(p, QRectF(screen.center().x() - s / 2, screen.center().y() - s / 2, s, s), kGreen,
                 s * 0.15);
}

void drawAdminIcon(QPainter& p) {
    groundShadow(p, QPointF(112, 236), 170, 16);
    scriptPage(p, QPointF(104, 122), 10);
    const QPointF c(178, 180);
    badge(p, c, 64, kBlueBack);
    gear(p, c, 40, kWhite);
}

void drawButtonScript(QPainter& p) {
    groundShadow(p, QPointF(118, 238), 160, 14);
    scriptPage(p, QPointF(112, 124), 10);
    pencil(p, QPointF(118, 196), 150, 34);
}

void drawButtonLauncher(QPainter& p) {
    groundShadow(p, QPointF(128, 232), 190, 14);
    monitor(p, QRectF(28, 40, 200, 186));
}

void drawButtonSecurity(QPainter& p) {
    groundShadow(p, QPointF(128, 238), 150, 14);
    shield(p, QRectF(40, 20, 176, 210), kBlueBack);
}

void drawButtonMail(QPainter& p) {
    groundShadow(p, QPointF(128, 214), 200, 14);
    envelope(p, QRectF(22, 58, 212, 148));
    // The counter travels with it: a small page badge on the corner.
    badge(p, QPointF(196, 172), 46, kTeal);
    p.save();
    p.translate(196, 172);
    p.scale(2.6, 2.6);
    page(p, 16.8 * 0.9, 21.6 * 0.9);
    p.restore();
}

void drawButtonHelp(QPainter& p) {
    groundShadow(p, QPointF(128, 240), 170, 14);
    badge(p, QPointF(128, 124), 108, kPauseBlue);
    questionMark(p, QPointF(128, 118), 150, kWhite);
}

void drawMenuNewScript(QPainter& p) {
    scriptPage(p, QPointF(110, 128), 11);
    badge(p, QPointF(186, 190), 62, kGreen);
    p.setPen(QPen(kWhite, 22, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(186, 160), QPointF(186, 220));
    p.drawLine(QPointF(156, 190), QPointF(216, 190));
    p.setPen(Qt::NoPen);
}

void drawMenuOpenScript(QPainter& p) {
    const QRectF r(12, 40, 232, 190);
    folderBack(p, r, kAmberFolder, false);
    p.save();
    p.translate(128, 104);
    p.rotate(-6);
    p.scale(8, 8);
    page(p, 16.8, 21.6);
    p.restore();
    folderFront(p, r, kAmberFolder);
}

// Header picture of every wizard window: a page with a magic wand's sparkle,
// drawn to stand on the navy header band.
void drawWizardHeader(QPainter& p) {
    scriptPage(p, QPointF(112, 128), 10.5);
    badge(p, QPointF(184, 186), 62, kNavy);
    // A four-pointed sparkle.
    QPainterPath star;
    const QPointF c(184, 186);
    for (int i = 0; i < 8; ++i) {
        const qreal r = (i % 2 == 0) ? 40 : 12;
        const qreal a = qDegreesToRadians(90.0 + 45.0 * i);
        const QPointF pt(c.x() + r * qCos(a), c.y() - r * qSin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    p.setBrush(kWarning);
    p.drawPath(star);
}

// Glyph of the small browse buttons beside path fields: an open folder.
void drawBrowseGlyph(QPainter& p) {
    const QRectF r(14, 34, 228, 190);
    folderBack(p, r, kAmberFolder, true);
    folderFront(p, r, kAmberFolder);
    p.setBrush(kSlate);
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(84 + 44 * i, 170), 14, 14);
}

// Job kinds of the script editor's list: a plain backup copies from an amber
// source folder to a blue backup folder; a synchronising job carries the
// synchronise arrows.
void drawJobBackup(QPainter& p) {
    folder(p, QRectF(10, 30, 150, 124), kAmberFolder);
    folder(p, QRectF(96, 110, 150, 124), kBlueFolder);
    arcArrow(p, QPointF(96, 220), 60, 180, -80, 18, kGreen);
}

void drawJobSync(QPainter& p) {
    folder(p, QRectF(22, 52, 212, 176), kBlueFolder);
    badge(p, QPointF(178, 180), 68, kTeal);
    syncArrows(p, QPointF(178, 180), 36, -20, 13, kWhite);
}

}  // namespace

HALVORA_PICTURE(AdminIcon) { return scaledDrawing(64, drawAdminIcon); }

HALVORA_PICTURE(AdminIcon_256) { return scaledDrawing(256, drawAdminIcon); }

HALVORA_PICTURE(ButtonScript) { return scaledDrawing(40, drawButtonScript); }

HALVORA_PICTURE(ButtonLauncher) { return scaledDrawing(40, drawButtonLauncher); }

HALVORA_PICTURE(ButtonSecurity) { return scaledDrawing(40, drawButtonSecurity); }

HALVORA_PICTURE(ButtonMail) { return scaledDrawing(40, drawButtonMail); }

HALVORA_PICTURE(ButtonHelp) { return scaledDrawing(40, drawButtonHelp); }

HALVORA_PICTURE(MenuNewScript) { return scaledDrawing(16, drawMenuNewScript); }

HALVORA_PICTURE(MenuOpenScript) { return scaledDrawing(16, drawMenuOpenScript); }

HALVORA_PICTURE(WizardHeader) { return scaledDrawing(48, drawWizardHeader); }

HALVORA_PICTURE(BrowseGlyph) { return scaledDrawing(16, drawBrowseGlyph); }

HALVORA_PICTURE(JobBackup) { return scaledDrawing(16, drawJobBackup); }

HALVORA_PICTURE(JobSync) { return scaledDrawing(16, drawJobSync); }
