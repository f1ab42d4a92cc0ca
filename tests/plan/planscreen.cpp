/*
 * Recognises pictures on an X display by sampling the key colour of their frame in screenshots,
 * and writes the image and layout files that window tests use. The functions share no state.
 */
#include "tests/plan/planscreen.h"

#include "common/ui/planpictures.h"
#include "tests/plan/planpartner.h"

#include <QPainter>

#include <filesystem>
#include <fstream>

namespace kavox::testsupport {

bool waitPicture(const XDisplay& x, int left, int top, int index, std::chrono::milliseconds wait, QImage* last) {
    QImage shot;
    const QColor key = plan::pictureKeyColor(index);
    // Two corners of the icon's key-colour frame.
    const bool ok = PlanPartner::waitUntil(
        [&] {
            // Each try takes a new screenshot, so a blinking icon is found once it is shown.
            shot = x.grab();
            return pixelIs(shot, left + 1, top + 1, key) && pixelIs(shot, left + 30, top + 30, key);
        },
        wait);
    // Filled after a timeout too, so the caller can keep the last screen seen.
    if (last) *last = shot;
    return ok;
}

bool writePlanPicture(const std::string& path, const QColor& ground, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.setPen(QPen(QColor(90, 90, 110), 4));
    p.drawRect(40, 40, width - 80, height - 80);
    p.drawLine(40, height / 2, width - 200, height / 2);
    p.drawLine(width / 2, 40, width / 2, height / 2 - 60);
    p.end();
    return image.save(QString::fromStdString(path));
}

void writeMapLayout(const std::string& home) {
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // Binary mode keeps \r\n as written.
    std::ofstream(home + "/wardmap.ini", std::ios::binary)
        << "[MAINFORM]\r\nMainFormLeft=0\r\nMainFormTop=0\r\nMainFormWidth=800\r\nMainFormHeight=600\r\n";
}

void keepScreenshot(const QImage& image, const std::string& buildDir, const std::string& name) {
    const std::string dir = buildDir + "/screenshots";
    std::filesystem::create_directories(dir);
    image.save(QString::fromStdString(dir + "/" + name));
}

}  // namespace kavox::testsupport
