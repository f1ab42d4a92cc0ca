// Message boxes on a screen whose window manager frames them (Xvfb with openbox): a box with a
// short question is still as wide as its title needs in the window manager's title font beside
// the frame's icon and buttons, so the title is not cut ("Предуп…дение"). The boxes are shown
// through the programs' own prompt.
#include "common/ui/messageboxprompt.h"
#include "framedscreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>

using kavox::testsupport::FramedScreen;
using kavox::testsupport::ScreenRect;

namespace {

FramedScreen* screen = nullptr;

// Never destroyed: at exit the screen it talked to has already been stopped.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_messagebox_title";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

class MessageBoxTitle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        screen = new FramedScreen();
        if (!screen->name().empty()) {
            ::setenv("DISPLAY", screen->name().c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        }
    }
    static void TearDownTestSuite() {
        delete screen;
        screen = nullptr;
    }
};

// The frame the window manager drew around the box once it is up, then the box answered.
struct Shown {
    ScreenRect frame;
    int titleBarPx = 0;
    int& shots;
};

void inspectAndAnswer(Shown& shown) {
    QTimer::singleShot(20, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            inspectAndAnswer(shown);
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!screen->frameOf(box->winId(), shown.frame) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The title bar: the frame's extent above the client (left, right, top, bottom).
        const std::string extents =
            screen->output({"xprop", "-id", std::to_string(box->winId()), "_NET_FRAME_EXTENTS"});
        std::smatch m;
        if (std::regex_search(extents, m, std::regex(R"(=\s*\d+,\s*\d+,\s*(\d+),)"))) shown.titleBarPx = std::stoi(m[1].str());
        // KAVOX_SHOTS_DIR: the screen kept as a picture, to look at.
        if (const char* dir = std::getenv("KAVOX_SHOTS_DIR"))
            screen->output({"import", "-window", "root", std::string(dir) + "/messagebox_" + std::to_string(++shown.shots) + ".png"});
        box->buttons().first()->click();
    });
}

TEST_F(MessageBoxTitle, ABoxIsAsWideAsItsTitleNeedsInTheFrame) {
    ASSERT_FALSE(screen->name().empty()) << "no framed screen";
    app();
    // The window manager's title font (openbox's default: sans, 8 points, bold) on this screen.
    QFont titleFont(QStringLiteral("Sans"));
    titleFont.setPointSize(8);
    titleFont.setBold(true);
    const QFontMetrics fm(titleFont);
    constexpr int kFrameButtons = 4;  // window icon, minimise, maximise, close
    struct Box {
        const char* title;
        const char* text;
        kavox::PromptButtons buttons;
    };
    const Box boxes[] = {
        {"Предупреждение", "Начать новую смену?", kavox::kButtonsYesNo},
        {"Предупреждение", "Убрать контроль?", kavox::kButtonsYesNo},
        {"Настройка", "OK", kavox::kButtonsOk},
        {"Сервер MySQL", "Соединение установлено.", kavox::kButtonsOk},
        {"Сохранить конфигурацию", "Сохранить?", kavox::kButtonsYesNo},
    };
    kavox::ui::MessageBoxPrompt prompt;
    int shots = 0;
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.title);
        Shown shown{{}, 0, shots};
        inspectAndAnswer(shown);
        kavox::PromptRequest request;
        request.caption = b.title;
        request.text = b.text;
        request.icon = kavox::PromptIcon::Question;
        request.buttons = b.buttons;
        prompt.ask(request);
        ASSERT_GT(shown.frame.width, 0) << "the box was not framed";
        ASSERT_GT(shown.titleBarPx, 0);
        // The buttons of the frame are about as wide as its title bar is high.
        const int needed = fm.horizontalAdvance(QString::fromUtf8(b.title)) + kFrameButtons * shown.titleBarPx;
        EXPECT_GE(shown.frame.width, needed) << Describe(shown.frame);
    }
}

}  // namespace
