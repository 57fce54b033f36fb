// Picture of the counter e-mail wizard: the totals page sliding into an open
// envelope, beside the counter file field. Drawn on a 256 x 256 grid; no text.

#include "resources/picture_kit.h"

using namespace picgen;

namespace {

const QColor kEnvelopeBody(0xfa, 0xfa, 0xfa);
const QColor kEnvelopeLine(0x90, 0xa4, 0xae);
const QColor kEnvelopeInside(0xe3, 0xea, 0xef);

void drawCounterMail(QPainter& p) {
    groundShadow(p, QPointF(128, 232), 210, 14);
    const QRectF body(20, 112, 216, 112);
    const qreal edge = 6;

    // The open flap and the inside of the envelope, behind the page.
    p.setPen(QPen(kEnvelopeLine, edge, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kEnvelopeInside);
    QPolygonF flap;
    flap << body.topLeft() << QPointF(128, 52) << body.topRight();
    p.drawPolygon(flap);

    // The totals page half in: two rows of counts, drawn as bars.
    p.setPen(Qt::NoPen);
    p.save();
    p.translate(128, 104);
    p.rotate(-4);
    p.scale(6.2, 6.2);
    page(p, 16.8, 21.6);
    p.restore();
    p.setBrush(kTeal);
    p.drawRoundedRect(QRectF(88, 66, 56, 12), 5, 5);
    p.setBrush(kGreen);
    p.drawRoundedRect(QRectF(88, 88, 40, 12), 5, 5);

    // The front of the envelope over the page.
    p.setPen(QPen(kEnvelopeLine, edge, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kEnvelopeBody);
    QPolygonF front;
    front << body.topLeft() << QPointF(128, 176) << body.topRight() << body.bottomRight()
          << body.bottomLeft();
    p.drawPolygon(front);
    p.setBrush(Qt::NoBrush);
    p.drawLine(body.bottomLeft(), QPointF(108, 168));
    p.drawLine(body.bottomRight(), QPointF(148, 168));
    p.setPen(Qt::NoPen);

    // The arrow of sending.
    arcArrow(p, QPointF(210, 92), 30, 200, -150, 12, kBlueBack);
}

}  // namespace

HALVORA_PICTURE(CounterMail) { return scaledDrawing(48, drawCounterMail); }
