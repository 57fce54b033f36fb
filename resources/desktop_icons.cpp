// Draws the icons that the desktop's menu shows for the Starter and the
// Administrator, in the sizes of the hicolor icon theme, and as SVG when the
// build has Qt's SVG module:
//
//   halvora-iconpaint <folder> <program>...
//
//   <folder>/<size>x<size>/apps/<program>.png   for 48, 64, 128 and 256
//   <folder>/scalable/apps/<program>.svg
//
// <program> is halvora-starter or halvora-admin.
//
// The layout is the one of the theme, so the folder is installed as it is.
// Each icon is drawn on a 256 unit grid and scaled, in the palette of the
// programs' own pictures; nothing here draws text, so the output does not
// depend on the fonts of the build machine.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QtMath>

#ifdef HALVORA_HAVE_SVG
#include <QSvgGenerator>
#endif

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const QColor kPaper(0xff, 0xff, 0xff);
const QColor kPaperEdge(0x9a, 0xa9, 0xb4);
const QColor kPaperLine(0x7d, 0xb4, 0xec);
const QColor kPaperFold(0xdd, 0xe6, 0xee);
const QColor kGreen(0x2e, 0xa0, 0x4f);
const QColor kSlate(0x37, 0x47, 0x4f);
const QColor kBlueBack(0x1f, 0x6f, 0xc9);
const QColor kShadow(0, 0, 0, 26);

using Drawing = std::function<void(QPainter&)>;

void groundShadow(QPainter& p, const QPointF& centre, qreal w, qreal h) {
    p.setPen(Qt::NoPen);
    p.setBrush(kShadow);
    p.drawEllipse(centre, w / 2, h / 2);
}

// A script page with a folded corner and a few lines of text, in the box.
void scriptPage(QPainter& p, const QRectF& box) {
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal fold = w * 0.32;
    const qreal edge = w * 0.035;

    QPainterPath outline;
    outline.moveTo(box.left(), box.top());
    outline.lineTo(box.right() - fold, box.top());
    outline.lineTo(box.right(), box.top() + fold);
    outline.lineTo(box.right(), box.bottom());
    outline.lineTo(box.left(), box.bottom());
    outline.closeSubpath();
    p.setPen(QPen(kPaperEdge, edge, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(kPaper);
    p.drawPath(outline);

    QPainterPath corner;
    corner.moveTo(box.right() - fold, box.top());
    corner.lineTo(box.right() - fold, box.top() + fold);
    corner.lineTo(box.right(), box.top() + fold);
    corner.closeSubpath();
    p.setBrush(kPaperFold);
    p.drawPath(corner);

    p.setPen(QPen(kPaperLine, h * 0.07, Qt::SolidLine, Qt::RoundCap));
    const qreal left = box.left() + w * 0.18;
    const qreal step = h * 0.17;
    for (int i = 0; i < 4; ++i) {
        const qreal y = box.top() + fold + step * 0.7 + step * i;
        const qreal right = (i == 3) ? box.left() + w * 0.55 : box.right() - w * 0.18;
        p.drawLine(QPointF(left, y), QPointF(right, y));
    }
    p.setPen(Qt::NoPen);
}

// A round badge with a white rim, for the symbol of the program.
void badge(QPainter& p, const QPointF& centre, qreal radius, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(colour);
    p.drawEllipse(centre, radius * 0.86, radius * 0.86);
}

// Starter: a script page with a green start badge.
void drawStarter(QPainter& p) {
    groundShadow(p, QPointF(112, 238), 176, 16);
    scriptPage(p, QRectF(22, 14, 168, 216));
    const QPointF c(178, 180);
    badge(p, c, 66, kGreen);
    // A rounded triangle pointing right, shifted so that it looks centred.
    const qreal size = 58;
    const qreal x0 = c.x() - size * 0.36;
    QPolygonF triangle;
    triangle << QPointF(x0, c.y() - size / 2) << QPointF(x0 + size * 0.9, c.y())
             << QPointF(x0, c.y() + size / 2);
    p.setPen(QPen(kPaper, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kPaper);
    p.drawPolygon(triangle);
    p.setPen(Qt::NoPen);
}

// A cog wheel with a hole, centred on c.
QPainterPath cogWheel(const QPointF& c, qreal outer, qreal inner, qreal hole, int teeth) {
    QPainterPath wheel;
    const qreal step = 2 * M_PI / teeth;
    for (int i = 0; i < teeth; ++i) {
        // Each tooth: a flat top over a quarter of the step, flanks that
        // slope down to the root circle.
        const qreal a = i * step;
        const qreal points[4][2] = {{a - step * 0.30, inner},
                                    {a - step * 0.16, outer},
                                    {a + step * 0.16, outer},
                                    {a + step * 0.30, inner}};
        for (int k = 0; k < 4; ++k) {
            const QPointF pt(c.x() + points[k][1] * qCos(points[k][0]),
                             c.y() + points[k][1] * qSin(points[k][0]));
            if (i == 0 && k == 0)
                wheel.moveTo(pt);
            else
                wheel.lineTo(pt);
        }
    }
    wheel.closeSubpath();
    wheel.addEllipse(c, hole, hole);
    wheel.setFillRule(Qt::OddEvenFill);
    return wheel;
}

// Administrator: a script page with a blue badge holding a cog wheel.
void drawAdministrator(QPainter& p) {
    groundShadow(p, QPointF(112, 238), 176, 16);
    scriptPage(p, QRectF(22, 14, 168, 216));
    const QPointF c(178, 180);
    badge(p, c, 66, kBlueBack);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawPath(cogWheel(c, 42, 31, 13, 8));
    p.setBrush(kSlate);
    p.drawEllipse(c, 6, 6);
}

struct Icon {
    const char* program;
    Drawing draw;
};

const int kSizes[] = {48, 64, 128, 256};

bool savePng(const Drawing& draw, int size, const QString& path) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(size / 256.0, size / 256.0);
        draw(p);
    }
    return img.convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
}

#ifdef HALVORA_HAVE_SVG
bool saveSvg(const Drawing& draw, const char* program, const QString& path) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle(QString::fromLatin1(program));
    QPainter p;
    if (!p.begin(&svg)) return false;
    draw(p);
    return p.end();
}
#endif

// Keeps the build log clean: the offscreen platform complains about a
// missing XDG_RUNTIME_DIR, which does not matter for drawing into images.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (type == QtWarningMsg && msg.startsWith(QLatin1String("QStandardPaths:"))) return;
    std::fprintf(stderr, "halvora-iconpaint: %s\n", qPrintable(msg));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QGuiApplication app(argc, argv);

    const Icon known[] = {{"halvora-starter", drawStarter}, {"halvora-admin", drawAdministrator}};
    if (argc < 3 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: halvora-iconpaint <output folder> <program>...\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    std::vector<Icon> icons;
    for (int i = 2; i < argc; ++i) {
        const Icon* found = nullptr;
        for (const Icon& icon : known)
            if (std::strcmp(icon.program, argv[i]) == 0) found = &icon;
        if (found == nullptr) {
            std::fprintf(stderr, "halvora-iconpaint: no icon for %s\n", argv[i]);
            return 2;
        }
        icons.push_back(*found);
    }

    bool ok = true;
    auto folderFor = [&](const QString& theme) {
        const QString folder = root + QLatin1Char('/') + theme + QStringLiteral("/apps");
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "halvora-iconpaint: cannot create %s\n", qPrintable(folder));
            ok = false;
        }
        return folder + QLatin1Char('/');
    };
    for (const Icon& icon : icons) {
        for (int size : kSizes) {
            const QString path = folderFor(QStringLiteral("%1x%1").arg(size)) +
                                 QString::fromLatin1(icon.program) + QStringLiteral(".png");
            if (!savePng(icon.draw, size, path)) {
                std::fprintf(stderr, "halvora-iconpaint: cannot write %s\n", qPrintable(path));
                ok = false;
            }
        }
#ifdef HALVORA_HAVE_SVG
        const QString path = folderFor(QStringLiteral("scalable")) +
                             QString::fromLatin1(icon.program) + QStringLiteral(".svg");
        if (!saveSvg(icon.draw, icon.program, path)) {
            std::fprintf(stderr, "halvora-iconpaint: cannot write %s\n", qPrintable(path));
            ok = false;
        }
#endif
    }
    return ok ? 0 : 1;
}
