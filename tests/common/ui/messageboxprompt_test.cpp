/*
 * Checks that the prompt turns a request into a matching message box and the user's answer into
 * its return value. Since ask() blocks while the box is open, each case first arms a timer that
 * fires inside the box's event loop, records what is shown and closes the box. Only then does
 * ask() return and the recorded state get compared.
 */
#include "common/ui/messageboxprompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kavox;

namespace {

QApplication& app() {
    // QApplication keeps references to argc and argv, so they are static like the instance itself.
    static int argc = 1;
    static char name[] = "test_common_ui";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Once the box is up, notes what it shows and presses the given button (or Escape when none).
void pressWhenShown(Seen& seen, QMessageBox::StandardButton press) {
    // seen is captured by reference and must outlive the ask() call. If no modal box is up yet,
    // the timer is armed again.
    QTimer::singleShot(0, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            pressWhenShown(seen, press);
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) seen.buttons.push_back(box->standardButton(b));
        if (box->defaultButton()) seen.defaultButton = box->standardButton(box->defaultButton());
        // reject() closes the box the way Escape does, without a button being clicked.
        if (press == QMessageBox::NoButton)
            box->reject();
        else
            box->button(press)->click();
    });
}

}  // namespace

TEST(MessageBoxPrompt, ShowsTheRequestAndReturnsTheButtonPressed) {
    app();
    ui::MessageBoxPrompt prompt;
    PromptRequest r;
    r.caption = "Предупреждение";
    r.text = "Для работы программы необходимо завершить работу модуля \"Настройка\"!";
    r.icon = PromptIcon::Question;
    r.buttons = kButtonsYesNoCancel;
    r.defaultButton = PromptButton::No;

    Seen seen;
    // Must come before ask(), or nothing would close the box.
    pressWhenShown(seen, QMessageBox::Yes);
    EXPECT_EQ(prompt.ask(r), PromptButton::Yes);
    EXPECT_EQ(seen.title, QString::fromStdString(r.caption));
    EXPECT_EQ(seen.text, QString::fromStdString(r.text));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons.size(), 3);
    EXPECT_TRUE(seen.buttons.contains(QMessageBox::Cancel));
    EXPECT_EQ(seen.defaultButton, QMessageBox::No);

    Seen escaped;
    pressWhenShown(escaped, QMessageBox::NoButton);
    // Escape on a box with a Cancel button is expected to answer as Cancel.
    EXPECT_EQ(prompt.ask(r), PromptButton::Cancel);

    r.icon = PromptIcon::Error;
    r.buttons = kButtonsOk;
    r.defaultButton = PromptButton::None;
    // A fresh Seen is needed because the buttons are appended to the list, not replaced.
    Seen ok;
    pressWhenShown(ok, QMessageBox::Ok);
    EXPECT_EQ(prompt.ask(r), PromptButton::Ok);
    EXPECT_EQ(ok.icon, QMessageBox::Critical);
    EXPECT_EQ(ok.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
}
