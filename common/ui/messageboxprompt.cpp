#include "common/ui/messageboxprompt.h"

#include <cstdlib>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTranslator>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kavox::ui {
namespace {

QMessageBox::Icon toQt(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information: return QMessageBox::Information;
        case PromptIcon::Warning: return QMessageBox::Warning;
        case PromptIcon::Error: return QMessageBox::Critical;
        case PromptIcon::Question: return QMessageBox::Question;
        case PromptIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton toQt(PromptButton button) {
    switch (button) {
        case PromptButton::Ok: return QMessageBox::Ok;
        case PromptButton::Cancel: return QMessageBox::Cancel;
        case PromptButton::Abort: return QMessageBox::Abort;
        case PromptButton::Retry: return QMessageBox::Retry;
        case PromptButton::Ignore: return QMessageBox::Ignore;
        case PromptButton::Yes: return QMessageBox::Yes;
        case PromptButton::No: return QMessageBox::No;
        case PromptButton::None: break;
    }
    return QMessageBox::NoButton;
}

// What a window manager's title bar takes beside the title, in title-font lines: the window's
// icon and its three buttons, each about a line high plus its padding, and the bar's ends.
constexpr int kTitleBarButtons = 4;
constexpr int kTitleButtonPaddingPx = 10;
constexpr int kTitleBarEndsPx = 24;

}  // namespace

int TitleWidthPx(const QString& title) {
    // Window managers draw titles in bold, at about the system's title size; the larger of that
    // and the widgets' font is taken, so a box errs on the wide side.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    QFont widgets = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    widgets.setBold(true);
    const QFontMetrics titleMetrics(font), widgetMetrics(widgets);
    const QFontMetrics& fm = widgetMetrics.height() > titleMetrics.height() ? widgetMetrics : titleMetrics;
    return fm.horizontalAdvance(title) + kTitleBarButtons * (fm.height() + kTitleButtonPaddingPx) + kTitleBarEndsPx;
}

void KeepTitleWhole(QMessageBox& box) {
    // The box sizes itself to its text and buttons; a spacer across its grid makes it no
    // narrower than its title needs.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(TitleWidthPx(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

namespace {

// The box's text, icon, caption and buttons as the request gives them.
void fillBox(QMessageBox& box, const PromptRequest& request) {
    box.setIcon(toQt(request.icon));
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    for (PromptButton b : ButtonsInOrder(request.buttons)) box.addButton(toQt(b));
    for (const auto& named : request.buttonTexts)
        if (QAbstractButton* button = HasButton(request.buttons, named.button) ? box.button(toQt(named.button)) : nullptr)
            button->setText(QString::fromStdString(named.text));
    if (request.defaultButton != PromptButton::None && HasButton(request.buttons, request.defaultButton))
        box.setDefaultButton(toQt(request.defaultButton));
    KeepTitleWhole(box);
}

}  // namespace

void MessageBoxPrompt::notify(const PromptRequest& request) {
    auto* box = new QMessageBox;
    fillBox(*box, request);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->show();
    box->raise();
}

PromptButton MessageBoxPrompt::ask(const PromptRequest& request) {
    QMessageBox box;
    fillBox(box, request);
    const auto buttons = ButtonsInOrder(request.buttons);
    box.exec();
    // Escape and the window's close button report the box's escape button as clicked.
    QAbstractButton* clicked = box.clickedButton();
    for (PromptButton b : buttons)
        if (clicked && box.button(toQt(b)) == clicked) return b;
    return HasButton(request.buttons, PromptButton::Cancel) ? PromptButton::Cancel : AutomaticAnswer(request);
}

bool InstallRussianTranslation() {
    // Kept for the life of the program: the application only holds a pointer to it.
    static QTranslator translator;
    if (!translator.isEmpty()) return true;
    if (!translator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        std::fprintf(stderr, "%s: Qt's Russian translation (qtbase_ru) is missing; standard buttons stay in English\n",
                     qPrintable(QCoreApplication::applicationName()));
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

void InstallProgramPrompt() {
    static std::unique_ptr<Prompt> fromEnvironment = PromptFromEnvironment();
    static MessageBoxPrompt messageBox;
    SetPrompt(fromEnvironment ? fromEnvironment.get() : static_cast<Prompt*>(&messageBox));
}

void ChooseProgramPlatform() {
    auto set = [](const char* name) { return name && *name; };
    if (set(std::getenv("KAVOX_PROMPT_LOG")))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else if (!set(std::getenv("DISPLAY")) && !set(std::getenv("WAYLAND_DISPLAY")))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace kavox::ui
