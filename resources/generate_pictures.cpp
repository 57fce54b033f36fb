// Draws every picture of the programs and writes them as PNG files into the
// folder given as the first argument: here the animation frames of the backup
// window, its button glyphs, the error sign, program icons and the Starter's
// logo; the pictures of resources/*_pictures.cpp come through the registry
// of picture_kit.h.
//
// The pictures are made at build time from code so that they stay sharp,
// share one palette and need no binary files in the repository. Nothing here
// draws text, so the output does not depend on the fonts of the build machine.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>
#include <QtMath>
#include <cstdio>
#include <functional>

#include "resources/picture_kit.h"

namespace {

using namespace picgen;

constexpr int kFrames = 9;

// ---------------------------------------------------------------------------
// Animation: browse (a magnifying glass scans a row of folders)

void browseScene(QPainter& p) {
    const qreal w = 20, h = 16, top = 15;
    for (int i = 0; i < 3; ++i) {
        const qreal x = 6 + i * 24;
        groundShadow(p, QPointF(x + w / 2, top + h + 1.2), w * 1.05, 3);
        folder(p, QRectF(x, top, w, h), kAmberFolder);
    }
}

QImage animBrowse(int frame) {
    QImage img = transparentCanvas(80, 40);
    QPainter p(&img);
    prepare(p);
    browseScene(p);

    // The lens follows a flat figure of eight over the folders; one loop takes
    // the nine frames, so the last frame leads back into the first.
    const qreal theta = 2 * M_PI * frame / kFrames;
    const QPointF lens(40 + 24 * qSin(theta), 22.5 - 3.5 * qSin(2 * theta));
    const qreal radius = 8.0;

    // Handle first, so the rim covers its inner end.
    const QPointF dir(M_SQRT1_2, M_SQRT1_2);
    p.setPen(QPen(kSlate, 4.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(lens + dir * (radius + 1.5), lens + dir * (radius + 7.5));
    p.setPen(QPen(kSlateLight, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(lens + dir * (radius + 3.0) + QPointF(-0.7, 0.7),
               lens + dir * (radius + 6.8) + QPointF(-0.7, 0.7));

    // Inside the lens: the same scene, magnified.
    {
        p.save();
        QPainterPath glass;
        glass.addEllipse(lens, radius, radius);
        p.setClipPath(glass);
        // Clear what the lens covers, so the magnified scene is not drawn over
        // the plain one; the window's own background shows through.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(QRectF(lens.x() - radius, lens.y() - radius, radius * 2, radius * 2),
                   Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.translate(lens);
        p.scale(1.4, 1.4);
        p.translate(-lens);
        browseScene(p);
        p.restore();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8f, 0xc8, 0xff, 55));
        p.drawEllipse(lens, radius, radius);
    }

    // Rim and a glint.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kSlate, 2.4));
    p.drawEllipse(lens, radius, radius);
    p.setPen(QPen(QColor(255, 255, 255, 210), 1.3, Qt::SolidLine, Qt::RoundCap));
    const QRectF glintBox(lens.x() - radius + 2.6, lens.y() - radius + 2.6, (radius - 2.6) * 2,
                          (radius - 2.6) * 2);
    p.drawArc(glintBox, 100 * 16, 60 * 16);
    return img;
}

// ---------------------------------------------------------------------------
// Animation: copy (a page travels from the source folder to the backup folder)

QImage animCopy(int frame) {
    QImage img = transparentCanvas(80, 40);
    QPainter p(&img);
    prepare(p);

    const QRectF left(3, 15, 27, 21);
    const QRectF right(50, 15, 27, 21);
    groundShadow(p, QPointF(left.center().x(), left.bottom() + 1.2), left.width() * 1.05, 3);
    groundShadow(p, QPointF(right.center().x(), right.bottom() + 1.2), right.width() * 1.05, 3);

    // The path of the page: a quadratic curve from the mouth of one folder to
    // the mouth of the other, its ends deep enough that the page is almost
    // hidden in the folder at the first and the last frame.
    const QPointF from(left.center().x(), 29);
    const QPointF to(right.center().x(), 29);
    const QPointF control(40, -6);

    QPainterPath track;
    track.moveTo(from);
    track.quadTo(control, to);

    // A faint dotted track shows where the page goes.
    {
        QPen pen(QColor(0xb7, 0xc3, 0xcc), 1.2, Qt::CustomDashLine, Qt::RoundCap);
        pen.setDashPattern({0.01, 2.6});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(track);
        p.setPen(Qt::NoPen);
    }

    folderBack(p, left, kAmberFolder, true);
    folderBack(p, right, kBlueFolder, true);

    // Even steps along the length of the track, half a step in from each
    // end: the last frame (page sinking into the backup) is followed by the
    // first (the next page rising from the source) with the same spacing.
    const qreal t = (frame + 0.5) / kFrames;
    const QPointF pos = track.pointAtPercent(t);
    // The page leans into its flight: forwards while rising, backwards while
    // landing, level at the top.
    const qreal angle = 22 * qSin(M_PI * (t - 0.5));

    // Between the two folders the page is in the open; near each folder it
    // slides behind that folder's front.
    {
        p.save();
        // Never below the folders' floor, even when tilted at the ends.
        p.setClipRect(QRectF(0, 0, 80, left.bottom() - 1.5));
        p.translate(pos);
        p.rotate(angle);
        page(p, 11, 14);
        p.restore();
    }

    folderFront(p, left, kAmberFolder);
    folderFront(p, right, kBlueFolder);

    // A small arrow on the backup folder marks it as the receiving side.
    {
        const QPointF c(right.center().x(), right.center().y() + 4.5);
        p.setPen(QPen(QColor(255, 255, 255, 235), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(c + QPointF(0, -4), c + QPointF(0, 3));
        QPolygonF head;
        head << c + QPointF(-3.2, 0.3) << c + QPointF(0, 3.5) << c + QPointF(3.2, 0.3);
        p.drawPolyline(head);
    }
    return img;
}

// ---------------------------------------------------------------------------
// Animation: synchronise (rotating arrows between source and backup folder)

QImage animSync(int frame) {
    QImage img = transparentCanvas(80, 40);
    QPainter p(&img);
    prepare(p);

    const QRectF left(2, 12, 26, 21);
    const QRectF right(52, 12, 26, 21);
    groundShadow(p, QPointF(left.center().x(), left.bottom() + 1.4), left.width() * 1.05, 3);
    groundShadow(p, QPointF(right.center().x(), right.bottom() + 1.4), right.width() * 1.05, 3);
    folder(p, left, kAmberFolder);
    folder(p, right, kBlueFolder);

    // Two half-circle arrows have a symmetry of 180 degrees, so turning them
    // by 180/9 degrees per frame makes the ninth frame flow into the first.
    const QPointF centre(40, 21);
    const qreal rotation = -180.0 * frame / kFrames;  // clockwise
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(centre, 11.5, 11.5);
    syncArrows(p, centre, 8.2, rotation, 2.5, kTeal);

    return img;
}

// ---------------------------------------------------------------------------
// Button glyphs, 17 x 17

QImage glyphPlay() {
    QImage img = transparentCanvas(17, 17);
    QPainter p(&img);
    prepare(p);
    playTriangle(p, QRectF(3.5, 3.2, 10.6, 10.6), kGreen, 1.8);
    return img;
}

QImage glyphPause() {
    QImage img = transparentCanvas(17, 17);
    QPainter p(&img);
    prepare(p);
    p.setBrush(kPauseBlue);
    p.drawRoundedRect(QRectF(4.0, 3.0, 3.4, 11.0), 1.0, 1.0);
    p.drawRoundedRect(QRectF(9.6, 3.0, 3.4, 11.0), 1.0, 1.0);
    return img;
}

QImage glyphStop() {
    QImage img = transparentCanvas(17, 17);
    QPainter p(&img);
    prepare(p);
    p.setBrush(kRed);
    p.drawRoundedRect(QRectF(3.0, 3.0, 11.0, 11.0), 2.6, 2.6);
    return img;
}

// ---------------------------------------------------------------------------
// Error sign for the error list, 48 x 48

QImage errorImage() {
    QImage img = transparentCanvas(48, 48);
    QPainter p(&img);
    prepare(p);

    QPolygonF tri;
    tri << QPointF(24, 6) << QPointF(43.5, 40.5) << QPointF(4.5, 40.5);
    // Shadow, then the sign itself; the wide round-joined pen rounds the corners.
    p.save();
    p.translate(0, 1.5);
    p.setPen(QPen(QColor(0, 0, 0, 40), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawPolygon(tri);
    p.restore();
    p.setPen(QPen(kWarningEdge, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kWarningEdge);
    p.drawPolygon(tri);
    p.setPen(QPen(kWarning, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kWarning);
    p.drawPolygon(tri);

    // The exclamation mark, built from shapes.
    p.setPen(Qt::NoPen);
    p.setBrush(kSlate);
    QPainterPath bar;
    bar.moveTo(21.6, 17.0);
    bar.lineTo(26.4, 17.0);
    bar.lineTo(25.4, 31.0);
    bar.lineTo(22.6, 31.0);
    bar.closeSubpath();
    p.setPen(QPen(kSlate, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(bar);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(24, 35.6), 2.3, 2.3);
    return img;
}

// ---------------------------------------------------------------------------
// Program icons and logo. Drawn on a 256 unit grid and scaled to the size.

// Backup runtime: a folder with a blue badge holding the circular arrows.
void drawAppIcon(QPainter& p) {
    groundShadow(p, QPointF(120, 222), 210, 18);
    folder(p, QRectF(16, 44, 208, 168), kAmberFolder);

    const QPointF badge(188, 184);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(badge, 62, 62);
    p.setBrush(kBlueBack);
    p.drawEllipse(badge, 53, 53);
    syncArrows(p, badge, 30, -20, 11, QColor(255, 255, 255));
}

// Starter: a script page with a green start badge.
void drawStarterIcon(QPainter& p) {
    groundShadow(p, QPointF(112, 236), 170, 16);
    p.save();
    p.translate(104, 122);
    // page() draws relative to its size; scale a unit page up to icon size.
    p.scale(10, 10);
    page(p, 16.8, 21.6);
    p.restore();

    const QPointF badge(178, 180);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(badge, 64, 64);
    p.setBrush(kGreen);
    p.drawEllipse(badge, 55, 55);
    playTriangle(p, QRectF(badge.x() - 24, badge.y() - 27, 54, 54), QColor(255, 255, 255), 10);
}

// The product logo: a folder held in a ring of arrows.
void drawLogo(QPainter& p) {
    const QPointF c(128, 128);
    p.setBrush(QColor(0xe8, 0xf1, 0xfb));
    p.drawEllipse(c, 90, 90);
    // Radius plus half the arrow heads' width stays inside the picture.
    arcArrow(p, c, 96, 100, 160, 18, kBlueBack);
    arcArrow(p, c, 96, 280, 160, 18, kTeal);
    folder(p, QRectF(66, 76, 124, 100), kAmberFolder);
    // A check mark on the folder: everything is safe.
    p.setPen(QPen(QColor(255, 255, 255), 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF tick;
    tick << QPointF(104, 138) << QPointF(122, 155) << QPointF(154, 121);
    p.drawPolyline(tick);
    p.setPen(Qt::NoPen);
}

// Starter's start button: a disk with a green play badge over it.
void drawStartGlyph(QPainter& p) {
    const QRectF body(12, 128, 212, 100);
    const qreal radius = 24;
    groundShadow(p, QPointF(body.center().x(), body.bottom() + 8), 212, 16);
    p.setBrush(kSlate);
    p.drawRoundedRect(body, radius, radius);
    // The upper half is lighter, like the lit top of the case.
    p.save();
    p.setClipRect(QRectF(body.left(), body.top(), body.width(), body.height() * 0.5));
    p.setBrush(kSlateLight);
    p.drawRoundedRect(body, radius, radius);
    p.restore();
    // Slot and activity light.
    p.setBrush(kSlatePale);
    p.drawRoundedRect(QRectF(body.left() + 26, body.top() + 64, 100, 16), 8, 8);
    p.setBrush(QColor(0x7c, 0xe3, 0x8f));
    p.drawEllipse(QPointF(body.right() - 34, body.top() + 72), 13, 13);

    const QPointF badge(162, 80);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(badge, 74, 74);
    p.setBrush(kGreen);
    p.drawEllipse(badge, 63, 63);
    playTriangle(p, QRectF(badge.x() - 28, badge.y() - 32, 64, 64), QColor(255, 255, 255), 12);
}

// ---------------------------------------------------------------------------

bool save(const QImage& img, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // Opaque pictures are written without an alpha channel (24-bit).
    const QImage out = img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_ARGB32)
                                             : img.convertToFormat(QImage::Format_RGB888);
    if (!out.save(path, "PNG")) {
        std::fprintf(stderr, "halvora-picgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Keeps the build log clean: the offscreen platform complains about a
// missing XDG_RUNTIME_DIR, which does not matter for drawing into images.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (type == QtWarningMsg && msg.startsWith(QLatin1String("QStandardPaths:"))) return;
    std::fprintf(stderr, "halvora-picgen: %s\n", qPrintable(msg));
}

}  // namespace

int main(int argc, char** argv) {
    // No display is needed (nor wanted) at build time.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QGuiApplication app(argc, argv);

    if (argc < 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: halvora-picgen <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "halvora-picgen: cannot create %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    for (int i = 0; i < kFrames; ++i) {
        const QString n = QString::number(i + 1);
        ok &= save(animBrowse(i), folder, QStringLiteral("AnimBrowse_") + n);
        ok &= save(animCopy(i), folder, QStringLiteral("AnimCopy_") + n);
        ok &= save(animSync(i), folder, QStringLiteral("AnimSync_") + n);
    }
    ok &= save(glyphPlay(), folder, QStringLiteral("Play"));
    ok &= save(glyphPause(), folder, QStringLiteral("Pause"));
    ok &= save(glyphStop(), folder, QStringLiteral("Stop"));
    ok &= save(errorImage(), folder, QStringLiteral("ErrorImage"));
    ok &= save(scaledDrawing(64, drawAppIcon), folder, QStringLiteral("AppIcon"));
    ok &= save(scaledDrawing(256, drawAppIcon), folder, QStringLiteral("AppIcon_256"));
    ok &= save(scaledDrawing(64, drawStarterIcon), folder, QStringLiteral("StarterIcon"));
    ok &= save(scaledDrawing(64, drawLogo), folder, QStringLiteral("StarterLogo"));
    ok &= save(scaledDrawing(32, drawStartGlyph), folder, QStringLiteral("StartGlyph"));
    // The pictures of the other drawing sources (resources/*_pictures.cpp).
    for (const PictureEntry& entry : RegisteredPictures())
        ok &= save(entry.draw(), folder, QString::fromLatin1(entry.name));
    return ok ? 0 : 1;
}
