// The drawing kit of the picture generator: palette, canvases, shapes that
// several pictures share, and the registry through which a drawing source
// file adds its pictures.
//
// A drawing source file (resources/*_pictures.cpp) adds a picture with
//
//     HALVORA_PICTURE(Name)
//     {
//         QImage img = picgen::transparentCanvas(32, 32);
//         ...
//         return img;
//     }
//
// The macro must start its line: CMake reads the names from these lines, so
// a new picture needs no other edit. It is then compiled into
// halvora_pictures as ":/pictures/Name.png".
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <vector>

namespace picgen {

// ---------------------------------------------------------------------------
// Palette

// The animation sits on the window's background; this is the light window
// colour of Qt's default palette, so the frames look borderless in the window.
inline const QColor kWindowBackground(0xef, 0xef, 0xef);

// Source folders: amber. Backup (destination) folders: blue.
inline const QColor kAmberBack(0xe8, 0x9c, 0x12);
inline const QColor kAmberFront(0xff, 0xc4, 0x3d);
inline const QColor kAmberLight(0xff, 0xdf, 0x8a);
inline const QColor kBlueBack(0x1f, 0x6f, 0xc9);
inline const QColor kBlueFront(0x4a, 0x9b, 0xf0);
inline const QColor kBlueLight(0x9c, 0xcb, 0xff);

inline const QColor kPaper(0xff, 0xff, 0xff);
inline const QColor kPaperEdge(0x9a, 0xa9, 0xb4);
inline const QColor kPaperLine(0x7d, 0xb4, 0xec);
inline const QColor kPaperFold(0xdd, 0xe6, 0xee);

inline const QColor kSlate(0x37, 0x47, 0x4f);
inline const QColor kSlateLight(0x60, 0x7d, 0x8b);
inline const QColor kSlatePale(0x90, 0xa4, 0xae);

inline const QColor kGreen(0x2e, 0xa0, 0x4f);
inline const QColor kTeal(0x00, 0x96, 0x88);
inline const QColor kRed(0xe5, 0x39, 0x35);
inline const QColor kPauseBlue(0x19, 0x76, 0xd2);
inline const QColor kWarning(0xff, 0xb3, 0x00);
inline const QColor kWarningEdge(0xe0, 0x8a, 0x00);

inline const QColor kShadow(0, 0, 0, 26);

// ---------------------------------------------------------------------------
// Canvas helpers

// An opaque 24-bit picture on the window background (animation frames).
QImage opaqueCanvas(int w, int h);
// A picture with a transparent background (glyphs, icons, logo).
QImage transparentCanvas(int w, int h);
// Smooth edges, no outline.
void prepare(QPainter& p);
// A square transparent picture of the given size from a drawing made on a
// 256 x 256 grid.
QImage scaledDrawing(int size, const std::function<void(QPainter&)>& draw);

// ---------------------------------------------------------------------------
// Shapes shared by several pictures

struct FolderColours {
    QColor back;
    QColor front;
    QColor light;
};

inline const FolderColours kAmberFolder{kAmberBack, kAmberFront, kAmberLight};
inline const FolderColours kBlueFolder{kBlueBack, kBlueFront, kBlueLight};

// A folder is drawn in two halves so that something (a page) can sit inside
// it: first the back with its tab, then the contents, then the front.
void folderBack(QPainter& p, const QRectF& r, const FolderColours& c, bool withSheet);
qreal folderFrontTop(const QRectF& r);
void folderFront(QPainter& p, const QRectF& r, const FolderColours& c);
void folder(QPainter& p, const QRectF& r, const FolderColours& c, bool withSheet = true);
// Soft ground shadow under an object standing on the baseline.
void groundShadow(QPainter& p, const QPointF& centre, qreal w, qreal h);
// A page with a folded corner and a few lines of text, centred on the origin.
void page(QPainter& p, qreal w, qreal h);
// An arc with an arrow head at its end. Angles in degrees, counter-clockwise
// from three o'clock as QPainterPath::arcTo counts them; a negative span
// runs clockwise.
void arcArrow(QPainter& p, const QPointF& c, qreal radius, qreal startDeg, qreal spanDeg,
              qreal width, const QColor& colour);
// Two arrows chasing each other around a circle (the "synchronise" symbol).
void syncArrows(QPainter& p, const QPointF& c, qreal radius, qreal rotationDeg, qreal width,
                const QColor& colour);
// A rounded triangle pointing right, fitted into the square box.
void playTriangle(QPainter& p, const QRectF& box, const QColor& colour, qreal rounding);

// ---------------------------------------------------------------------------
// Registry

using PictureDrawer = QImage (*)();
struct PictureEntry {
    const char* name;
    PictureDrawer draw;
};

// Used through HALVORA_PICTURE; returns true so it can initialise a static.
bool RegisterPicture(const char* name, PictureDrawer draw);
// Every picture added with HALVORA_PICTURE, in no particular order.
const std::vector<PictureEntry>& RegisteredPictures();

}  // namespace picgen

#define HALVORA_PICTURE(Name)                                     \
    static QImage halvoraDraw_##Name();                           \
    [[maybe_unused]] static const bool halvoraRegistered_##Name = \
        ::picgen::RegisterPicture(#Name, &halvoraDraw_##Name);    \
    static QImage halvoraDraw_##Name()
