// The plan window's picture list is drawn with the device symbols of wardcore's object tree: each
// picture's inside is exactly its tree symbol on white, inside the picture's key-colour frame (by
// which the window tests tell the pictures apart); the states of one kind of object differ.
#include "common/ui/devicesymbols.h"
#include "common/ui/planpictures.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kavox;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_plan_pictures";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

constexpr int kInnerPx = plan::kPictureSizePx - 2 * plan::kPictureFramePx;

// The inside of a plan picture, and what the tree symbol gives on white at that size.
QImage inside(int index) {
    return plan::listPicture(index).toImage().convertToFormat(QImage::Format_RGB32).copy(
        plan::kPictureFramePx, plan::kPictureFramePx, kInnerPx, kInnerPx);
}
QImage symbolOnWhite(int symbol) {
    QImage image(kInnerPx, kInnerPx, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    ui::DrawDeviceSymbol(p, symbol, 0, 0, kInnerPx);
    return image;
}

TEST(PlanPictures, EachPictureIsItsTreeSymbolInsideItsKeyFrame) {
    app();
    for (int index = 0; index < plan::kListPictureCount; ++index) {
        SCOPED_TRACE(index);
        const QImage image = plan::listPicture(index).toImage();
        const QColor key = plan::pictureKeyColor(index);
        for (const auto& [x, y] : {std::pair{0, 0}, {31, 31}, {1, 30}, {30, 1}})
            EXPECT_EQ(image.pixelColor(x, y).rgb(), key.rgb()) << x << "," << y;
        const int symbol = plan::PictureSymbol(index);
        if (symbol < 0) {
            QImage blank(kInnerPx, kInnerPx, QImage::Format_RGB32);
            blank.fill(Qt::white);
            EXPECT_EQ(inside(index), blank) << "a spare picture shows only its frame";
            continue;
        }
        ASSERT_LT(symbol, ui::kDeviceSymbolCount);
        EXPECT_EQ(inside(index), symbolOnWhite(symbol));
    }
}

TEST(PlanPictures, TheStatesOfOneKindLookDifferent) {
    app();
    // Line devices 5..9, block inputs 0..4, processing units 50..54: off, norm, alarm, no link, fault.
    for (const int first : {0, 5, 10, 38, 50, 56})
        for (int a = first; a < first + 5; ++a)
            for (int b = a + 1; b < first + 5; ++b)
                EXPECT_NE(inside(a), inside(b)) << a << " and " << b;
    // A camera is no sensor.
    EXPECT_NE(inside(48), inside(6));
}

}  // namespace
