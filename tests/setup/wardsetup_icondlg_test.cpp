// The plan icon dialog offscreen, without exec(): the switch and the rows for a Quarn input and a
// communication block, ICO files chosen per row and for the whole folder (read through Qt), and
// the resets.
#include "setup/ui/icondlg.h"
#include "tests/setup/setupwindowfixture.h"
#include "tests/support/tempfolder.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::setup;

namespace {

class IconDialog : public kavox::setup::testing::SetupWindowTest {
protected:
    // A 32 x 32 ICO of one colour.
    std::string ico(const std::string& name, QColor colour) {
        QImage img(32, 32, QImage::Format_ARGB32);
        img.fill(colour);
        const std::string path = dir_.path + name;
        EXPECT_TRUE(img.save(QString::fromStdString(path), "ICO")) << path;
        return path;
    }
    static QRgb centre(const QLabel* l) { return l->pixmap().toImage().pixel(16, 16); }
    static int shownRows(const TIconDlg& d) {
        int n = 0;
        for (QLabel* l : d.labels)
            n += l->isVisibleTo(const_cast<TIconDlg*>(&d)) ? 1 : 0;
        return n;
    }

    testsupport::TempFolder dir_{"setup-icons", testsupport::PathEnd::Slash};
};

}  // namespace

TEST_F(IconDialog, QuarnInputAndTheSwitch) {
    ini::ObjectRecord r;
    r.Type = 3;
    r.Tordal = true;
    TIconDlg d(r);
    EXPECT_TRUE(r.IconVisible);
    EXPECT_FALSE(d.ComboBox1->isEnabled());
    EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("ВКЛ"));
    EXPECT_EQ(shownRows(d), 7);
    EXPECT_EQ(d.labels[1]->text(), QStringLiteral("2. Закрыт"));
    EXPECT_EQ(d.labels[6]->text(), QStringLiteral("7. Команда не выполнена"));

    ini::ObjectRecord cb;
    cb.Type = 3;
    cb.ConnectBlock = true;
    cb.IconVisible = true;
    TIconDlg c(cb);
    EXPECT_EQ(shownRows(c), 4);
    EXPECT_EQ(c.labels[2]->text(), QStringLiteral("3. Входящий звонок, исходящий звонок"));
    // "ВЫКЛ" hides the rows; the switch stays where it was, as wide as it was.
    c.show();
    QApplication::processEvents();
    const QRect before = c.ComboBox1->geometry();
    c.ComboBox1->setCurrentIndex(1);
    emit c.ComboBox1->activated(1);
    QApplication::processEvents();
    EXPECT_EQ(c.ComboBox1->geometry(), before);
    EXPECT_FALSE(cb.IconVisible);
    EXPECT_EQ(shownRows(c), 0);
    EXPECT_FALSE(c.Button8->isVisibleTo(&c));
    c.ComboBox1->setCurrentIndex(0);
    emit c.ComboBox1->activated(0);
    EXPECT_EQ(shownRows(c), 4);
    EXPECT_TRUE(c.Button8->isVisibleTo(&c));
}

TEST_F(IconDialog, FilesPerRowAndForTheFolder) {
    const std::string red = ico("red.ico", Qt::red);
    ico("2.ico", Qt::green);
    ico("5.ico", Qt::blue);
    ini::ObjectRecord r;
    r.Type = 1;
    r.IconVisible = true;
    TIconDlg d(r);
    const QRgb defaultRow3 = centre(d.images[2]);

    d.chooseIconFile = [&] { return red; };
    d.changeButtons[2]->click();
    EXPECT_EQ(r.IconPath[2], red);
    EXPECT_EQ(centre(d.images[2]), QColor(Qt::red).rgb());

    d.chooseIconFile = [&] { return dir_.path + "missing.ico"; };
    d.changeButtons[0]->click();
    EXPECT_TRUE(r.IconPath[0].empty());

    // "Изменить все": only the rows whose numbered file exists.
    d.chooseIconFile = [&] { return red; };
    d.Button8->click();
    EXPECT_EQ(r.IconPath[1], dir_.path + "2.ico");
    EXPECT_EQ(r.IconPath[4], dir_.path + "5.ico");
    EXPECT_EQ(r.IconPath[2], red);
    EXPECT_TRUE(r.IconPath[0].empty());
    EXPECT_EQ(centre(d.images[4]), QColor(Qt::blue).rgb());

    // Reset of row 3: path emptied, default picture back.
    d.resetButtons[2]->click();
    EXPECT_TRUE(r.IconPath[2].empty());
    EXPECT_EQ(centre(d.images[2]), defaultRow3);

    r.IconPath[7] = "x";
    d.Button9->click();
    for (const std::string& p : r.IconPath)
        EXPECT_TRUE(p.empty());
}
