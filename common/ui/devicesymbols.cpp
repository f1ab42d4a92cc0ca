/*
 * Turns a symbol index into a table row of shape, colour and optional letter, and paints that row
 * with vector primitives. DeviceSymbol prepares a pixmap and hands it to DrawDeviceSymbol, which
 * checks the index, moves and scales the painter and calls draw. Coordinates in draw are grid
 * units, so the size of a symbol comes from the scale alone. Both levels save and restore the
 * painter, so a caller gets its own pen, brush, font and transform back.
 */
#include "common/ui/devicesymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>

namespace kavox::ui {

namespace {

constexpr int kGridUnits = 16;  // the symbols are designed on a 16 x 16 grid

// The switch in draw has no default: a value added here without a case there would show nothing
// but its mark.
enum class Shape { Dot, Ring, Square, Folder, OpenFolder, Camera, Monitor, Bar, Phone, Board, Computer, Plus, Tick };

struct Look {
    Shape shape;
    // Fills most shapes, but is the stroke colour of Ring, Phone and Tick, and colours only the
    // arm of Bar.
    QColor colour;
    char mark = 0;  // a letter drawn over the shape, 0 none
};

// What each index shows. Element states: 7 norm, 8 no link, 9 alarm, 10 fault, 11 switched off,
// 12..14 and 32 the same classes off control (rings), 6 any other state, 5 without a port.
const std::array<Look, kDeviceSymbolCount>& looks() {
    static const QColor green(0, 170, 0), red(220, 0, 0), yellow(230, 190, 0), orange(255, 128, 0), grey(150, 150, 150),
        darkGrey(90, 90, 90), blue(0, 90, 220), black(0, 0, 0), folder(220, 180, 60);
    // The position of a row is its public index, so inserting or reordering rows changes what
    // callers see. Too many rows fail to compile, but too few would compile and leave the last
    // entries as a Dot with an invalid colour.
    static const std::array<Look, kDeviceSymbolCount> table = {{
        {Shape::Square, grey},           // 0
        {Shape::Square, green, '0'},     // 1
        {Shape::Square, green, '1'},     // 2
        {Shape::Square, yellow, '1'},    // 3
        {Shape::Square, red, '1'},       // 4
        {Shape::Dot, grey, 'x'},         // 5 no port
        {Shape::Dot, grey, '?'},         // 6 other state
        {Shape::Dot, green},             // 7 norm
        {Shape::Dot, yellow},            // 8 no link
        {Shape::Dot, red},               // 9 alarm
        {Shape::Dot, orange},            // 10 fault
        {Shape::Dot, darkGrey},          // 11 switched off
        {Shape::Ring, green},            // 12 norm, off control
        {Shape::Ring, yellow},           // 13 no link, off control
        {Shape::Ring, red},              // 14 alarm, off control
        {Shape::Folder, folder},         // 15 group
        {Shape::OpenFolder, folder},     // 16 group with objects
        {Shape::Dot, green},             // 17
        {Shape::Dot, orange},            // 18
        {Shape::Dot, red},               // 19
        {Shape::Dot, blue},              // 20
        {Shape::Tick, green},            // 21
        {Shape::Dot, black},             // 22
        {Shape::Plus, green},            // 23 output on
        {Shape::Square, darkGrey, '0'},  // 24 output off
        {Shape::Camera, grey},           // 25 camera without a port
        {Shape::Camera, blue},           // 26 camera
        {Shape::Camera, red},            // 27 camera in alarm
        {Shape::Monitor, blue},          // 28 monitor
        {Shape::Monitor, grey},          // 29
        {Shape::Square, blue},           // 30
        {Shape::Square, orange},         // 31
        {Shape::Ring, orange},           // 32 fault, off control
        {Shape::Camera, darkGrey},       // 33 network camera
        {Shape::Square, yellow},         // 34
        {Shape::Square, red},            // 35
        {Shape::Square, green},          // 36
        {Shape::Bar, green},             // 37 protection device closed
        {Shape::Bar, red},               // 38 protection device open
        {Shape::Bar, yellow},            // 39
        {Shape::Bar, grey},              // 40
        {Shape::Dot, blue, '?'},         // 41
        {Shape::Dot, red, '!'},          // 42
        {Shape::Phone, green},           // 43 call point
        {Shape::Phone, red},             // 44 call running
        {Shape::Board, darkGrey},        // 45 display board
        {Shape::Computer, blue},         // 46 network device
    }};
    return table;
}

// Draws look on a 16-unit grid at the painter's origin (the caller scales the painter).
void draw(QPainter& p, const Look& look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = look.colour;
    // The pen width is in grid units too: 1 here becomes 2 pixels in a 32-pixel symbol.
    const QPen outline(c.darker(160), 1);
    switch (look.shape) {
        case Shape::Dot:
            p.setPen(outline);
            p.setBrush(c);
            // The half-unit coordinates put the outer edge of the 1-unit outline on whole grid
            // lines: the box runs from 2.5 to 13.5, so the outline reaches from 2 to 14.
            p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            break;
        case Shape::Ring:
            p.setPen(QPen(c, 3));
            p.setBrush(Qt::NoBrush);
            // The 3-unit stroke is centred on a box from 3.5 to 12.5, so the ring covers 2 to 14
            // outside, the same extent as Dot, and leaves a hole from 5 to 11.
            p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
            break;
        case Shape::Square:
            p.setPen(outline);
            p.setBrush(c);
            p.drawRect(QRectF(2.5, 2.5, 11, 11));
            break;
        case Shape::Folder:
        case Shape::OpenFolder: {
            p.setPen(outline);
            p.setBrush(c);
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 2.5, 5, 2));
            // The open folder is the closed one with a lighter slanted front painted over its
            // body, so it must come after the two rectangles.
            if (look.shape == Shape::OpenFolder) {
                QPainterPath lid;
                lid.moveTo(3.5, 7.5);
                lid.lineTo(15.5, 7.5);
                lid.lineTo(13.5, 13.5);
                lid.lineTo(1.5, 13.5);
                lid.closeSubpath();
                p.setBrush(c.lighter(125));
                p.drawPath(lid);
            }
            break;
        }
        case Shape::Camera:
            p.setPen(outline);
            p.setBrush(c);
            p.drawRect(QRectF(1.5, 5.5, 9, 6));
            // The lens triangle has its tip on the body's right edge, at half its height.
            p.drawPolygon(QPolygonF({QPointF(10.5, 8.5), QPointF(14.5, 5.5), QPointF(14.5, 11.5)}));
            break;
        case Shape::Monitor:
            p.setPen(outline);
            p.setBrush(c);
            p.drawRect(QRectF(1.5, 2.5, 13, 9));
            p.drawRect(QRectF(6.5, 11.5, 3, 2));
            p.drawLine(QPointF(4, 14.5), QPointF(12, 14.5));
            break;
        case Shape::Bar:
            p.setPen(outline);
            // The post keeps this fixed grey whatever the state; the arm drawn next carries the
            // look's colour.
            p.setBrush(QColor(90, 90, 90));
            p.drawRect(QRectF(1.5, 4.5, 3, 10));
            p.setBrush(c);
            p.drawRect(QRectF(4.5, 6.5, 10, 3));
            break;
        case Shape::Phone: {
            p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
            QPainterPath handset;
            handset.moveTo(3, 5);
            handset.cubicTo(3, 12, 7, 13, 13, 13);
            p.drawPath(handset);
            break;
        }
        case Shape::Board:
            p.setPen(outline);
            p.setBrush(c);
            p.drawRect(QRectF(0.5, 3.5, 15, 9));
            // The strokes on the panel have their own fixed red, so the look's colour changes the
            // panel alone.
            p.setPen(QColor(255, 60, 60));
            p.drawLine(QPointF(3, 8), QPointF(6, 8));
            p.drawLine(QPointF(9, 6), QPointF(9, 10));
            p.drawLine(QPointF(12, 6), QPointF(13, 10));
            break;
        case Shape::Computer:
            p.setPen(outline);
            p.setBrush(c);
            p.drawRect(QRectF(2.5, 2.5, 11, 8));
            p.setBrush(c.lighter(150));
            p.drawRect(QRectF(1.5, 11.5, 13, 3));
            break;
        case Shape::Plus:
            // No outline here, since it would show as lines across the middle where the two bars
            // overlap.
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRect(QRectF(6, 2, 4, 12));
            p.drawRect(QRectF(2, 6, 12, 4));
            break;
        case Shape::Tick: {
            p.setPen(QPen(c, 3));
            QPainterPath tick;
            tick.moveTo(3, 8);
            tick.lineTo(7, 12);
            tick.lineTo(13, 4);
            p.drawPath(tick);
            break;
        }
    }
    if (look.mark) {
        QFont f = p.font();
        // Also grid units: the letter grows with the symbol, to 20 pixels at a size of 32.
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        // Lightness is the mean of the largest and smallest channel. The grey dots have 150 and
        // get a black letter; the blue and red ones have 110 and get a white one. Squares take
        // white whatever their colour.
        p.setPen(look.shape == Shape::Dot && look.colour.lightness() > 140 ? Qt::black : Qt::white);
        p.drawText(QRect(0, 0, kGridUnits, kGridUnits), Qt::AlignCenter, QString(QChar(look.mark)));
    }
    p.restore();
}

}  // namespace

void DrawDeviceSymbol(QPainter& painter, int index, int left, int top, int sizePx) {
    // Checked before the painter is touched, as the index goes straight into the array below.
    if (index < 0 || index >= kDeviceSymbolCount || sizePx <= 0) return;
    painter.save();
    // Translate must precede scale, so that left and top stay in the caller's units. The other way
    // round, left 10 at size 32 would land at 20.
    painter.translate(left, top);
    // The cast keeps the fraction: size 24 gives 1.5, where integer division would give 1.
    painter.scale(static_cast<double>(sizePx) / kGridUnits, static_cast<double>(sizePx) / kGridUnits);
    draw(painter, looks()[static_cast<std::size_t>(index)]);
    painter.restore();
}

QPixmap DeviceSymbol(int index, int sizePx) {
    QPixmap pm(sizePx, sizePx);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    DrawDeviceSymbol(p, index, 0, 0, sizePx);
    return pm;
}

}  // namespace kavox::ui
