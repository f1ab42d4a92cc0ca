#include "common/ui/planpictures.h"


#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>

namespace kavox::plan {
namespace {

enum class Shape { Circle, Square, Triangle, Diamond, Hexagon, Plain };

// What a state looks like.
enum class Look { Off, Norm, Alarm, NoLink, Fault, Open, Extra, Unused };

struct PictureDef {
    Shape shape;
    Look look;
};

// Roles of the list: block-line inputs 0..4, line devices 5..9, inputs of IP blocks and
// sub-inputs 10..14, multi-input devices 15..21, outputs 28..31, protection devices 32..36, 49
// and 55, sections 38..47, other devices 48, processing units 50..54, inputs with a
// communication block 56..60; 22..27 and 37 are spare.
constexpr std::array<PictureDef, kListPictureCount> kDefs = {{
    {Shape::Circle, Look::Off},    {Shape::Circle, Look::Norm},     {Shape::Circle, Look::Alarm},
    {Shape::Circle, Look::NoLink}, {Shape::Circle, Look::Fault},    {Shape::Square, Look::Off},
    {Shape::Square, Look::Norm},   {Shape::Square, Look::Alarm},    {Shape::Square, Look::NoLink},
    {Shape::Square, Look::Fault},  {Shape::Circle, Look::Off},      {Shape::Circle, Look::Norm},
    {Shape::Circle, Look::Alarm},  {Shape::Circle, Look::NoLink},   {Shape::Circle, Look::Fault},
    {Shape::Square, Look::Off},    {Shape::Square, Look::Norm},     {Shape::Square, Look::Alarm},
    {Shape::Square, Look::NoLink}, {Shape::Square, Look::Fault},    {Shape::Square, Look::Open},
    {Shape::Square, Look::Extra},  {Shape::Plain, Look::Unused},    {Shape::Plain, Look::Unused},
    {Shape::Plain, Look::Unused},  {Shape::Plain, Look::Unused},    {Shape::Plain, Look::Unused},
    {Shape::Plain, Look::Unused},  {Shape::Triangle, Look::Off},    {Shape::Triangle, Look::Norm},
    {Shape::Triangle, Look::Open}, {Shape::Triangle, Look::NoLink}, {Shape::Diamond, Look::Norm},
    {Shape::Diamond, Look::Open},  {Shape::Diamond, Look::Alarm},   {Shape::Diamond, Look::NoLink},
    {Shape::Diamond, Look::Fault}, {Shape::Plain, Look::Unused},    {Shape::Hexagon, Look::Off},
    {Shape::Hexagon, Look::Norm},  {Shape::Hexagon, Look::Alarm},   {Shape::Hexagon, Look::NoLink},
    {Shape::Hexagon, Look::Fault}, {Shape::Hexagon, Look::Off},     {Shape::Hexagon, Look::Norm},
    {Shape::Hexagon, Look::Alarm}, {Shape::Hexagon, Look::NoLink},  {Shape::Hexagon, Look::Fault},
    {Shape::Square, Look::Extra},  {Shape::Diamond, Look::Off},     {Shape::Square, Look::Off},
    {Shape::Square, Look::Norm},   {Shape::Square, Look::Alarm},    {Shape::Square, Look::NoLink},
    {Shape::Square, Look::Fault},  {Shape::Diamond, Look::Extra},   {Shape::Circle, Look::Off},
    {Shape::Circle, Look::Norm},   {Shape::Circle, Look::Alarm},    {Shape::Circle, Look::NoLink},
    {Shape::Circle, Look::Fault},
}};

QColor lookColor(Look look) {
    switch (look) {
        case Look::Off:
            return QColor(150, 150, 150);
        case Look::Norm:
            return QColor(40, 170, 60);
        case Look::Alarm:
            return QColor(220, 30, 30);
        case Look::NoLink:
            return QColor(240, 210, 40);
        case Look::Fault:
            return QColor(245, 130, 20);
        case Look::Open:
            return QColor(40, 100, 220);
        case Look::Extra:
            return QColor(150, 60, 190);
        case Look::Unused:
            return QColor(220, 220, 220);
    }
    return Qt::white;
}

QPixmap drawPicture(int index) {
    QPixmap pm(kPictureSizePx, kPictureSizePx);
    pm.fill(Qt::white);
    QPainter p(&pm);
    const PictureDef d = kDefs[static_cast<std::size_t>(index)];
    // Key-colour frame, unsmoothed so that its pixels carry exactly that colour.
    p.fillRect(0, 0, kPictureSizePx, kPictureFramePx, pictureKeyColor(index));
    p.fillRect(0, kPictureSizePx - kPictureFramePx, kPictureSizePx, kPictureFramePx, pictureKeyColor(index));
    p.fillRect(0, 0, kPictureFramePx, kPictureSizePx, pictureKeyColor(index));
    p.fillRect(kPictureSizePx - kPictureFramePx, 0, kPictureFramePx, kPictureSizePx, pictureKeyColor(index));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(lookColor(d.look));
    const QRectF r(6, 6, 20, 20);
    switch (d.shape) {
        case Shape::Circle:
            p.drawEllipse(r);
            break;
        case Shape::Square:
            p.drawRect(r.adjusted(1, 1, -1, -1));
            break;
        case Shape::Triangle:
            p.drawPolygon(QPolygonF({{16, 6}, {26, 26}, {6, 26}}));
            break;
        case Shape::Diamond:
            p.drawPolygon(QPolygonF({{16, 5}, {27, 16}, {16, 27}, {5, 16}}));
            break;
        case Shape::Hexagon:
            p.drawPolygon(QPolygonF({{11, 6}, {21, 6}, {27, 16}, {21, 26}, {11, 26}, {5, 16}}));
            break;
        case Shape::Plain:
            p.drawRect(r);
            break;
    }
    // The picture's number, small, for the eye.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(d.look == Look::NoLink || d.look == Look::Unused ? Qt::black : Qt::white);
    p.drawText(r, Qt::AlignCenter, QString::number(index));
    return pm;
}

}  // namespace

QColor pictureKeyColor(int index) {
    // Hues spread over the circle, two lightness rows so that neighbours differ clearly.
    const int hue = (index * 360 / kListPictureCount * 7) % 360;
    return QColor::fromHsv(hue, 255, index % 2 == 0 ? 200 : 140);
}

QPixmap listPicture(int index) {
    static std::array<QPixmap, kListPictureCount> cache;
    if (index < 0 || index >= kListPictureCount) {
        QPixmap empty(kPictureSizePx, kPictureSizePx);
        empty.fill(Qt::transparent);
        return empty;
    }
    QPixmap& pm = cache[static_cast<std::size_t>(index)];
    if (pm.isNull()) pm = drawPicture(index);
    return pm;
}

}  // namespace kavox::plan
