// A window placed with PlaceWindowFrame, as a program restores its saved layout. Arguments:
// left top width height, then "early" (placed before the first show) or "late" (after it).
// Once the placement has settled it writes "id <X window> saved <l> <t> <w> <h>" (the rectangle
// WindowFrameRect gives for the layout file) and stays until the test ends it.
#include "common/ui/windowplacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 6) return 2;
    const kavox::ui::FrameRect rect{std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    const bool early = std::string(argv[5]) == "early";
    QWidget window;
    window.setWindowTitle("placement probe");
    if (early) kavox::ui::PlaceWindowFrame(&window, rect);
    window.show();
    if (!early) kavox::ui::PlaceWindowFrame(&window, rect);

    QElapsedTimer waited;
    waited.start();
    while (kavox::ui::FramePlacementPending(&window) && waited.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const kavox::ui::FrameRect saved = kavox::ui::WindowFrameRect(&window);
    std::printf("id %llu saved %d %d %d %d\n", static_cast<unsigned long long>(window.winId()), saved.left, saved.top,
                saved.width, saved.height);
    std::fflush(stdout);
    return QApplication::exec();
}
