// A window placed with PlaceWindowFrame, as a program restores its saved layout. Arguments:
// left top width height, then "early" (placed before the first show) or "late" (after it), and
// optionally "lock" (shown with a resizing border, then held without one, as wardview locks its
// window) or "unlock" (the other way round): the frame is then kept over that change. Once the
// placement has settled it writes "id <X window> saved <l> <t> <w> <h>" (the rectangle
// WindowFrameRect gives for the layout file) and stays until the test ends it.
#include "common/ui/keepinview.h"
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
    const std::string change = argc > 6 ? argv[6] : "";
    QWidget window;
    window.setWindowTitle("placement probe");
    if (change == "unlock") kavox::ui::HoldWindowInView(&window, {});
    if (early) kavox::ui::PlaceWindowFrame(&window, rect);
    window.show();
    if (!early) kavox::ui::PlaceWindowFrame(&window, rect);

    QElapsedTimer waited;
    waited.start();
    const auto settle = [&] {
        while (kavox::ui::FramePlacementPending(&window) && waited.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    settle();
    if (!change.empty()) {
        kavox::ui::ChangeKeepingFrame(&window, [&] {
            if (change == "lock") {
                kavox::ui::HoldWindowInView(&window, {});
            } else {
                // Qt writes its own hints again at a flags change.
                kavox::ui::ReleaseWindow(&window);
                window.setWindowFlags(window.windowFlags() ^ Qt::WindowContextHelpButtonHint);
                window.show();
            }
        });
        settle();
    }
    const kavox::ui::FrameRect saved = kavox::ui::WindowFrameRect(&window);
    std::printf("id %llu saved %d %d %d %d\n", static_cast<unsigned long long>(window.winId()), saved.left, saved.top,
                saved.width, saved.height);
    std::fflush(stdout);
    return QApplication::exec();
}
