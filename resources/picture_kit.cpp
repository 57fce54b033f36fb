// The drawing kit of the picture generator (see picture_kit.h).
#include "resources/picture_kit.h"

#include <QPainterPath>
#include <QtMath>

namespace picgen {

// ---------------------------------------------------------------------------
// Canvas helpers

// An opaque 24-bit picture on the window background (animation frames).
QImage opaqueCanvas(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kWindowBackground);
    return img;
}

// A picture with a transparent background (glyphs, icons, logo).
QImage transparentCanvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setPen(Qt::NoPen);
}

// ---------------------------------------------------------------------------
// Shapes shared by several pictures

// A folder is drawn in two halves so that something (a page) can sit inside
// it: first the back with its tab, then the contents, then the front.
void folderBack(QPainter& p, const QRectF& r, const FolderColours& c, bool withSheet) {
    const qreal radius = r.width() * 0.08;
    const qreal tabH = r.height() * 0.16;
    QPainterPath back;
    back.addRoundedRect(QRectF(r.left(), r.top() + tabH, r.width(), r.height() - tabH), radius,
                        radius);
    back.addRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.42, tabH * 2.2), radius, radius);
    back.setFillRule(Qt::WindingFill);
    p.setPen(Qt::NoPen);
    p.setBrush(c.back);
    p.drawPath(back.simplified());

    if (withSheet) {
        const QRectF sheet(r.left() + r.width() * 0.09, r.top() + tabH + r.height() * 0.07,
                           r.width() * 0.82, r.height() * 0.45);
        p.setBrush(kPaper);
        p.drawRoundedRect(sheet, radius * 0.6, radius * 0.6);
    }
}

qreal folderFrontTop(const QRectF& r) { return r.top() + r.height() * 0.36; }

void folderFront(QPainter& p, const QRectF& r, const FolderColours& c) {
    const qreal radius = r.width() * 0.08;
    const QRectF front(r.left(), folderFrontTop(r), r.width(), r.bottom() - folderFrontTop(r));
    p.setPen(Qt::NoPen);
    p.setBrush(c.front);
    p.drawRoundedRect(front, radius, radius);
    // A thin light edge along the top of the front gives the folder depth.
    QPen edge(c.light, qMax<qreal>(1.0, r.height() * 0.05), Qt::SolidLine, Qt::RoundCap);
    p.setPen(edge);
    p.drawLine(QPointF(front.left() + radius, front.top() + edge.widthF() / 2),
               QPointF(front.right() - radius, front.top() + edge.widthF() / 2));
    p.setPen(Qt::NoPen);
}

void folder(QPainter& p, const QRectF& r, const FolderColours& c, bool withSheet) {
    folderBack(p, r, c, withSheet);
    folderFront(p, r, c);
}

// Soft ground shadow under an object standing on the baseline.
void groundShadow(QPainter& p, const QPointF& centre, qreal w, qreal h) {
    p.setPen(Qt::NoPen);
    p.setBrush(kShadow);
    p.drawEllipse(centre, w / 2, h / 2);
}

// A page with a folded corner and a few lines of text, centred on the origin.
void page(QPainter& p, qreal w, qreal h) {
    const qreal fold = w * 0.32;
    QPainterPath outline;
    outline.moveTo(-w / 2, -h / 2);
    outline.lineTo(w / 2 - fold, -h / 2);
    outline.lineTo(w / 2, -h / 2 + fold);
    outline.lineTo(w / 2, h / 2);
    outline.lineTo(-w / 2, h / 2);
    outline.closeSubpath();
    p.setPen(QPen(kPaperEdge, 0.9, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(kPaper);
    p.drawPath(outline);

    QPainterPath corner;
    corner.moveTo(w / 2 - fold, -h / 2);
    corner.lineTo(w / 2 - fold, -h / 2 + fold);
    corner.lineTo(w / 2, -h / 2 + fold);
    corner.closeSubpath();
    p.setBrush(kPaperFold);
    p.drawPath(corner);

    p.setPen(QPen(kPaperLine, qMax<qreal>(1.0, h * 0.08), Qt::SolidLine, Qt::RoundCap));
    const qreal left = -w / 2 + w * 0.2;
    const qreal step = h * 0.19;
    for (int i = 0; i < 4; ++i) {
        const qreal y = -h / 2 + fold + step * 0.6 + step * i;
        const qreal right = (i == 3) ? w * 0.05 : w / 2 - w * 0.2;
        p.drawLine(QPointF(left, y), QPointF(right, y));
    }
    p.setPen(Qt::NoPen);
}

// An arc with an arrow head at its end. Angles in degrees, counter-clockwise
// from three o'clock as QPainterPath::arcTo counts them; a negative span
// runs clockwise.
void arcArrow(QPainter& p, const QPointF& c, qreal radius, qreal startDeg, qreal spanDeg,
              qreal width, const QColor& colour) {
    const qreal sense = spanDeg > 0 ? 1 : -1;
    const qreal halfBase = width * 1.55;  // the head is wider than the shaft
    const qreal headLen = width * 1.9;
    auto degreesFor = [&](qreal length) { return qRadiansToDegrees(length / radius); };
    auto onCircle = [&](qreal deg, qreal rad) {
        const qreal a = qDegreesToRadians(deg);
        return QPointF(c.x() + rad * qCos(a), c.y() - rad * qSin(a));
    };

    // The shaft stops inside the head so that its square end never shows.
    const QRectF box(c.x() - radius, c.y() - radius, radius * 2, radius * 2);
    QPainterPath arc;
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, spanDeg - sense * degreesFor(headLen * 0.55));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(arc);

    // The tip lies on the circle, the base straddles it.
    const qreal endDeg = startDeg + spanDeg;
    const qreal baseDeg = endDeg - sense * degreesFor(headLen * 0.75);
    const QPointF tip = onCircle(endDeg + sense * degreesFor(headLen * 0.25), radius);
    QPolygonF head;
    head << tip << onCircle(baseDeg, radius + halfBase) << onCircle(baseDeg, radius - halfBase);
    p.setPen(QPen(colour, width * 0.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPolygon(head);
    p.setPen(Qt::NoPen);
}

// Two arrows chasing each other around a circle (the "synchronise" symbol).
void syncArrows(QPainter& p, const QPointF& c, qreal radius, qreal rotationDeg, qreal width,
                const QColor& colour) {
    for (int i = 0; i < 2; ++i) {
        const qreal start = 90 + rotationDeg + 180 * i + 18;
        arcArrow(p, c, radius, start, -144, width, colour);
    }
}

// A rounded triangle pointing right, fitted into the square box.
void playTriangle(QPainter& p, const QRectF& box, const QColor& colour, qreal rounding) {
    // Shift right so the triangle looks centred (its mass sits to the left).
    const qreal h = box.height();
    const qreal w = h * 0.9;
    const qreal x0 = box.center().x() - w * 0.42;
    QPolygonF tri;
    tri << QPointF(x0, box.top()) << QPointF(x0 + w, box.center().y()) << QPointF(x0, box.bottom());
    p.setPen(QPen(colour, rounding, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPolygon(tri);
    p.setPen(Qt::NoPen);
}

QImage scaledDrawing(int size, const std::function<void(QPainter&)>& draw) {
    QImage img = transparentCanvas(size, size);
    QPainter p(&img);
    prepare(p);
    p.scale(size / 256.0, size / 256.0);
    draw(p);
    return img;
}

namespace {
// A function-local static, so registration from other files' static
// initialisers never runs before the list exists.
std::vector<PictureEntry>& registry() {
    static std::vector<PictureEntry> entries;
    return entries;
}
}  // namespace

bool RegisterPicture(const char* name, PictureDrawer draw) {
    registry().push_back({name, draw});
    return true;
}

const std::vector<PictureEntry>& RegisteredPictures() { return registry(); }

}  // namespace picgen
