// wardsetup's main window: the four pages of the settings of the complex and their controls.
#include "setup/ui/mainform.h"

#include "setup/ui/mainform_internal.h"
#include "setup/fieldlimits.h"
#include "setup/ui/numberfield.h"

#include "serbridge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kavox::setup {

namespace {

// The numeric field of a kavox.ini key: its range from the key table, step 1.
NumberField* numberField(QWidget* parent, const char* section, const char* key) {
    // The range is looked up by section and key, so a field and its key share one rule and no
    // limits are repeated on the pages. The parent widget owns the field.
    return new NumberField(parent, FieldRuleOfKey(section, key));
}

// A fractional field with the key's range and decimals.
QDoubleSpinBox* fraction(QWidget* parent, double lo, double hi, int decimals) {
    auto* s = new QDoubleSpinBox(parent);
    // The decimals come before the range because QDoubleSpinBox rounds its limits to the decimals
    // in force: with 2 decimals, a limit of 1.234 would become 1.23.
    s->setDecimals(decimals);
    s->setRange(lo, hi);
    return s;
}

}  // namespace

// ---- Settings of the complex ------------------------------------------------------------------

namespace {

// A port list: entry 0 (no port) with its own text, then COM1 up to the last port its key takes.
QComboBox* portCombo(QWidget* parent, const char* offText, int lastPort = kPortListEntries - 1) {
    // The index of an entry is its port number: index 0 is the off text, index 3 is COM3. An entry
    // inserted in between would shift the ports after it.
    auto* box = new QComboBox(parent);
    box->addItem(QString::fromUtf8(offText));
    for (int n = 1; n <= lastPort; ++n)
        box->addItem(QStringLiteral("COM%1").arg(n));
    box->setMaxVisibleItems(20);
    return box;
}

}  // namespace

// A button that puts this host's name into field.
QPushButton* TMainForm::hostNameButton(QWidget* parent, QLineEdit* field) {
    // The click handler keeps the pointer to the field, so the field must be created before its
    // button, and both must live equally long. The callers give both the same group box as parent.
    auto* b = new QPushButton(QStringLiteral("Определить"), parent);
    b->setToolTip(QStringLiteral("Имя этого компьютера"));
    connect(b, &QPushButton::clicked, this, [this, field] { HostNameClick(field); });
    return b;
}

// Builds the controls and connects their handlers but sets no stored values; FileNewItemClick and
// FileOpenItemClick fill the form through showSettings. SettingsPages must exist already, as it
// becomes the parent. The Kavo group stands on the left, the three subsystem groups in a column on
// the right.
QWidget* TMainForm::buildPortsPage() {
    auto* page = new QWidget(SettingsPages);
    auto* lay = new QGridLayout(page);

    KavoGroupBox = new QGroupBox(QStringLiteral("Настройка COM-порта"), page);
    auto* kg = new QGridLayout(KavoGroupBox);
    ComboBox4 = portCombo(KavoGroupBox, "ВЫКЛ");
    // The entries follow the order of kKavoSpeeds, so an index in this list is also the position
    // of the speed in that table.
    ComboBox18 = new QComboBox(KavoGroupBox);
    for (int baud : kKavoSpeeds)
        ComboBox18->addItem(QString::number(baud));
    // This field takes its rule from a constant rather than through numberField's lookup by
    // section and key.
    CSpinEdit5 = new NumberField(KavoGroupBox, kKavoIntervalRule);
    // The index equals the number of hours: 0 is off and 4 is "4 часа".
    ComboBox6 = new QComboBox(KavoGroupBox);
    ComboBox6->addItems({QStringLiteral("ВЫКЛ"), QStringLiteral("1 час"), QStringLiteral("2 часа"),
                         QStringLiteral("3 часа"), QStringLiteral("4 часа")});
    CSpinEdit18 = numberField(KavoGroupBox, "Kavo", "BrisaDirectionInterval");
    // The voltage levels are kept but not offered: the fields stay hidden.
    RxSpinEdit1 = fraction(KavoGroupBox, 0.0, 5.0, 2);
    RxSpinEdit2 = fraction(KavoGroupBox, 0.0, 5.0, 2);
    auto* ulLabel = new QLabel(QStringLiteral("Нижний уровень, В"), KavoGroupBox);
    auto* uhLabel = new QLabel(QStringLiteral("Верхний уровень, В"), KavoGroupBox);
    // The four widgets are hidden one by one: a widget hidden explicitly stays hidden when its
    // page is shown. They are still placed in rows 5 and 6 below, where a hidden widget takes no
    // room.
    for (QWidget* w : std::initializer_list<QWidget*>{RxSpinEdit1, RxSpinEdit2, ulLabel, uhLabel})
        w->hide();
    kg->addWidget(new QLabel(QStringLiteral("Порт"), KavoGroupBox), 0, 0);
    kg->addWidget(ComboBox4, 0, 1);
    kg->addWidget(new QLabel(QStringLiteral("Скорость"), KavoGroupBox), 1, 0);
    kg->addWidget(ComboBox18, 1, 1);
    kg->addWidget(new QLabel(QStringLiteral("Интервал опроса, мс"), KavoGroupBox), 2, 0);
    kg->addWidget(CSpinEdit5, 2, 1);
    kg->addWidget(new QLabel(QStringLiteral("АвтоДК"), KavoGroupBox), 3, 0);
    kg->addWidget(ComboBox6, 3, 1);
    kg->addWidget(new QLabel(QStringLiteral("Направление Brisa, с"), KavoGroupBox), 4, 0);
    kg->addWidget(CSpinEdit18, 4, 1);
    kg->addWidget(ulLabel, 5, 0);
    kg->addWidget(RxSpinEdit1, 5, 1);
    kg->addWidget(uhLabel, 6, 0);
    kg->addWidget(RxSpinEdit2, 6, 1);
    lay->addWidget(KavoGroupBox, 0, 0);
    // activated is emitted only for a choice by the user. Code that sets an index therefore does
    // not run the handler and must call it itself where its effect is needed, as FileNewItemClick
    // does with ComboBox15Change.
    connect(ComboBox4, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox4Change(); });
    connect(ComboBox18, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox18Change(); });
    // Unlike activated, valueChanged is also emitted when code sets a different value, so
    // CSpinEdit5Change runs then too unless the field's signals are blocked.
    connect(CSpinEdit5, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int) { CSpinEdit5Change(); });

    auto* side = new QVBoxLayout;
    // Builds one group with a port list and assigns both to the members passed by reference. The
    // object names are separate arguments because they can differ from the member names:
    // LomarGroupBox is named "GroupBox6".
    auto subsystem = [&](QGroupBox*& group, QComboBox*& box, const char* caption, const char* offText, PortList list,
                         const char* groupName, const char* labelName) {
        group = named(new QGroupBox(QString::fromUtf8(caption), page), groupName);
        auto* g = new QGridLayout(group);
        // The length of the list depends on the subsystem: LastPortOfList gives the highest port
        // offered, so lists on the same page can end at different ports.
        box = portCombo(group, offText, LastPortOfList(list));
        g->addWidget(named(new QLabel(QStringLiteral("Порт"), group), labelName), 0, 0);
        g->addWidget(box, 0, 1);
        g->setColumnStretch(1, 1);
        side->addWidget(group);
        // list is captured by value: this handler outlives the call of subsystem, and a reference
        // to its parameter would dangle.
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, list](int) { PortListChange(list); });
    };
    subsystem(LomarGroupBox, ComboBox7, "Lomar (аналог.)", "Выкл", PortList::Lomar, "GroupBox6", "Label17");
    subsystem(VoskelGroupBox, ComboBox10, "Voskel", "ВЫКЛ", PortList::Voskel, "VoskelGroupBox", "VoskelPortLabel");
    subsystem(AdamGroupBox, ComboBox12, "У-ва релейных вых.", "ВЫКЛ", PortList::Adam, "AdamGroupBox",
              "AdamPortLabel");
    // Must follow the subsystem call for Adam, which creates the group box used as parent here.
    CSpinEdit6 = numberField(AdamGroupBox, "ADAM4068", "Interval");
    // The cast relies on subsystem giving each group a QGridLayout; another layout type there
    // would make it invalid. Row 0 already holds the port, so the interval goes to row 1.
    auto* ag = static_cast<QGridLayout*>(AdamGroupBox->layout());
    ag->addWidget(new QLabel(QStringLiteral("Интервал опроса, мс"), AdamGroupBox), 1, 0);
    ag->addWidget(CSpinEdit6, 1, 1);
    side->addStretch(1);
    lay->addLayout(side, 0, 1);
    // The empty row 1 takes the spare height, so the groups stay at the top when the window grows.
    lay->setRowStretch(1, 1);
    return page;
}

// Builds, from top to bottom, the Ulmen group with its four channels and the board, the choice of
// when new events are fixed, and the bridge group. As on the other pages, values are filled in
// later.
QWidget* TMainForm::buildUlmenPage() {
    auto* page = new QWidget(SettingsPages);
    auto* lay = new QVBoxLayout(page);

    UlmenGroupBox = named(new QGroupBox(QStringLiteral("Подсистема Ulmen"), page), "GroupBox10");
    auto* ug = new QGridLayout(UlmenGroupBox);
    ComboBox20 = new QComboBox(UlmenGroupBox);
    // The order is tied to FileOpenItemClick, which selects index 0 for the stored version 2 and
    // index 1 otherwise.
    ComboBox20->addItems({QStringLiteral("Ulmen-М"), QStringLiteral("Ulmen")});
    ComboBox33 = new QComboBox(UlmenGroupBox);
    ComboBox33->addItems({QStringLiteral("ВЫКЛ"), QStringLiteral("ВКЛ")});
    ug->addWidget(new QLabel(QStringLiteral("Версия"), UlmenGroupBox), 0, 0);
    ug->addWidget(ComboBox20, 0, 1);
    ug->addWidget(new QLabel(QStringLiteral("АвтоДК"), UlmenGroupBox), 0, 2);
    ug->addWidget(ComboBox33, 0, 3);
    // Addresses of the members, in channel order, so that the loop can assign them. The numbers in
    // their names do not follow the channels: channel 1 is ComboBox14 and channel 2 is ComboBox5.
    QComboBox** ports[4] = {&ComboBox14, &ComboBox5, &ComboBox21, &ComboBox22};
    // Form names of each channel's group, port, interval and request-count labels.
    const char* names[4][4] = {{"GroupBox20", "Label49", "Label53", "Label54"},
                               {"GroupBox21", "Label16", "Label44", "Label45"},
                               {"GroupBox22", "Label55", "Label56", "Label57"},
                               {"GroupBox23", "Label58", "Label59", "Label60"}};
    // c serves as array index, as grid position and, through the casts, as PortList value. The
    // values 0 to 3 of PortList must therefore remain the four channels in this order.
    for (int c = 0; c < 4; ++c) {
        const auto k = static_cast<std::size_t>(c);
        auto* g = named(new QGroupBox(QStringLiteral("Канал %1").arg(c + 1), UlmenGroupBox), names[c][0]);
        auto* gl = new QGridLayout(g);
        *ports[c] = portCombo(g, "Выкл", LastPortOfList(static_cast<PortList>(c)));
        // The keys count from 1 while c counts from 0: the first channel reads the rules of
        // UlmenM_Interval1 and UlmenM_MaxErrCnt1, the last those ending in 4.
        const std::string n = std::to_string(c + 1);
        ChannelInterval[k] = new NumberField(g, FieldRuleOfKey("ULMEN", "UlmenM_Interval" + n));
        ChannelRequests[k] = new NumberField(g, FieldRuleOfKey("ULMEN", "UlmenM_MaxErrCnt" + n));
        gl->addWidget(named(new QLabel(QStringLiteral("Порт"), g), names[c][1]), 0, 0);
        gl->addWidget(*ports[c], 0, 1);
        auto* intervalLabel = named(new QLabel(QStringLiteral("Интервал опроса, мс"), g), names[c][2]);
        auto* requestsLabel = named(new QLabel(QStringLiteral("Число запросов"), g), names[c][3]);
        // The buddy ties each label to its own field, which matters here because the same two
        // label texts appear in all four channels.
        intervalLabel->setBuddy(ChannelInterval[k]);
        requestsLabel->setBuddy(ChannelRequests[k]);
        gl->addWidget(intervalLabel, 1, 0);
        gl->addWidget(ChannelInterval[k], 1, 1);
        gl->addWidget(requestsLabel, 2, 0);
        gl->addWidget(ChannelRequests[k], 2, 1);
        ChannelGroupBox[k] = g;
        // Two channels to a row, each two columns wide, below the version row: c = 0 goes to row
        // 1, column 0; c = 1 to row 1, column 2; c = 2 to row 2, column 0; c = 3 to row 2, column
        // 2.
        ug->addWidget(g, 1 + c / 2, (c % 2) * 2, 1, 2);
        // A copy made for the handler, which runs long after c has gone out of scope.
        const auto list = static_cast<PortList>(c);
        connect(*ports[c], QOverload<int>::of(&QComboBox::activated), this,
                [this, list](int) { PortListChange(list); });
    }
    GroupBox11 = named(new QGroupBox(QStringLiteral("Инф. табло"), UlmenGroupBox), "GroupBox11");
    auto* tg = new QGridLayout(GroupBox11);
    ComboBox24 = portCombo(GroupBox11, "Выкл", LastPortOfList(PortList::Tablo));
    CheckBox1 = new QCheckBox(QStringLiteral("Мигание"), GroupBox11);
    tg->addWidget(named(new QLabel(QStringLiteral("Порт"), GroupBox11), "Label66"), 0, 0);
    tg->addWidget(ComboBox24, 0, 1);
    tg->addWidget(CheckBox1, 0, 2);
    tg->setColumnStretch(1, 1);
    // Row 3 is the first one free below the two channel rows; the group spans all four columns.
    ug->addWidget(GroupBox11, 3, 0, 1, 4);
    connect(ComboBox24, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { PortListChange(PortList::Tablo); });
    lay->addWidget(UlmenGroupBox);

    FixGroupBox =
        named(new QGroupBox(QStringLiteral("Фиксация новых событий (только для Ulmen)"), page), "GroupBox1");
    auto* fg = new QHBoxLayout(FixGroupBox);
    // Both buttons have the same parent and no button group, so Qt makes them exclude each other.
    // Another radio button added to this box would join the same choice.
    RadioButton1 = named(new QRadioButton(QStringLiteral("Всегда"), FixGroupBox), "RadioButton1");
    RadioButton2 =
        named(new QRadioButton(QStringLiteral("Только после \"Сброса тревог\""), FixGroupBox), "RadioButton2");
    fg->addWidget(RadioButton1);
    fg->addWidget(RadioButton2, 1);
    lay->addWidget(FixGroupBox);

    BridgeGroupBox = new QGroupBox(QStringLiteral("Lomar-M-Ulmen"), page);
    auto* bg = new QGridLayout(BridgeGroupBox);
    // Left empty here. FileOpenItemClick clears it and enters the stored device as the only entry.
    ComboBox19 = new QComboBox(BridgeGroupBox);
    ComboBox19->setMinimumWidth(160);
    Button2 = new QPushButton(QStringLiteral("Поиск"), BridgeGroupBox);
    ComboBox25 = new QComboBox(BridgeGroupBox);
    // The entries run from the fastest rate down and are display texts with spaces between the
    // groups of digits, so an entry's text does not convert to a number as it stands.
    for (const char* rate : {"2 500 000", "1 666 666", "1 250 000", "1 000 000", "833 333", "714 285", "625 000",
                             "500 000"})
        ComboBox25->addItem(QString::fromUtf8(rate));
    // A NumberField for a whole number, unlike RxSpinEdit1 and RxSpinEdit2 on the ports page,
    // which are fractional fields.
    RxSpinEdit3 = numberField(BridgeGroupBox, "LOMARMULMEN", "Timeout");
    bg->addWidget(new QLabel(QStringLiteral("Устройство"), BridgeGroupBox), 0, 0);
    bg->addWidget(ComboBox19, 0, 1);
    bg->addWidget(Button2, 0, 2);
    bg->addWidget(new QLabel(QStringLiteral("Скорость обмена, кб/с"), BridgeGroupBox), 1, 0);
    bg->addWidget(ComboBox25, 1, 1);
    bg->addWidget(new QLabel(QStringLiteral("Таймаут, мсек"), BridgeGroupBox), 2, 0);
    bg->addWidget(RxSpinEdit3, 2, 1);
    bg->setColumnStretch(1, 1);
    lay->addWidget(BridgeGroupBox);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    lay->addStretch(1);
    return page;
}

// Builds four groups, one below the other, for the links to other programs. Only ComboBox15 and
// ComboBox17 get a change handler here; the choice in ComboBox32 has none connected on this page.
QWidget* TMainForm::buildLinksPage() {
    auto* page = new QWidget(SettingsPages);
    auto* lay = new QVBoxLayout(page);

    VideoGroupBox = named(new QGroupBox(QStringLiteral("Lomar, Lomar-М-ТВ"), page), "GroupBox13");
    auto* vg = new QGridLayout(VideoGroupBox);
    ComboBox15 = new QComboBox(VideoGroupBox);
    ComboBox15->addItems({QStringLiteral("Выкл"), QStringLiteral("Lomar-М-ТВ"), QStringLiteral("Lomar")});
    Edit7 = new QLineEdit(VideoGroupBox);
    // Edit7 is created just before, since the button's handler captures the pointer as it is at
    // this moment.
    BitBtn11 = named(hostNameButton(VideoGroupBox, Edit7), "BitBtn11");
    CSpinEdit1 = numberField(VideoGroupBox, "LOMARMTV", "Port");
    CSpinEdit3 = numberField(VideoGroupBox, "LOMARMTV", "Port2");
    CSpinEdit9 = numberField(VideoGroupBox, "LOMARMTV", "KeepAliveInterval");
    // Creates one of the two lists with the same pair of entries: index 0 is not used, index 1 is
    // used. The member is passed by reference so that the new box ends up in it.
    auto useList = [&](QComboBox*& box) {
        box = new QComboBox(VideoGroupBox);
        box->addItems({QStringLiteral("Не использовать"), QStringLiteral("Использовать")});
    };
    useList(ComboBox23);
    useList(ComboBox30);
    ComboBox31 = new QComboBox(VideoGroupBox);
    ComboBox31->addItems({QStringLiteral("Постоянно"), QStringLiteral("10 мин.")});
    vg->addWidget(named(new QLabel(QStringLiteral("Режим"), VideoGroupBox), "Label22"), 0, 0);
    vg->addWidget(ComboBox15, 0, 1, 1, 4);
    vg->addWidget(named(new QLabel(QStringLiteral("Cервер"), VideoGroupBox), "Label34"), 1, 0);
    // The field covers columns 1 to 3 and its button stands in column 4. The rows below split the
    // same width into two pairs: label and field in columns 0 and 1, and again in columns 3 and 4.
    vg->addWidget(Edit7, 1, 1, 1, 3);
    vg->addWidget(BitBtn11, 1, 4);
    vg->addWidget(named(new QLabel(QStringLiteral("Порт"), VideoGroupBox), "Label35"), 2, 0);
    vg->addWidget(CSpinEdit1, 2, 1);
    vg->addWidget(new QLabel(QStringLiteral("Порт 2-го монитора"), VideoGroupBox), 3, 0);
    vg->addWidget(CSpinEdit3, 3, 1);
    vg->addWidget(named(new QLabel(QStringLiteral("Интервал \"Я жив\", сек"), VideoGroupBox), "Label47"), 4, 0);
    vg->addWidget(CSpinEdit9, 4, 1);
    vg->addWidget(new QLabel(QStringLiteral("Обогрев камер"), VideoGroupBox), 2, 3);
    vg->addWidget(ComboBox23, 2, 4);
    vg->addWidget(new QLabel(QStringLiteral("Наложение титров"), VideoGroupBox), 3, 3);
    vg->addWidget(ComboBox30, 3, 4);
    vg->addWidget(new QLabel(QStringLiteral("Интервал автоДК"), VideoGroupBox), 4, 3);
    vg->addWidget(ComboBox31, 4, 4);
    vg->setColumnStretch(1, 1);
    lay->addWidget(VideoGroupBox);
    connect(ComboBox15, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox15Change(); });

    IntegrationGroupBox = new QGroupBox(QStringLiteral("Интеграция с внешним ПО"), page);
    auto* ig = new QGridLayout(IntegrationGroupBox);
    ComboBox32 = new QComboBox(IntegrationGroupBox);
    ComboBox32->addItems({QStringLiteral("ВЫКЛ"), QStringLiteral("ВКЛ")});
    Edit15 = new QLineEdit(IntegrationGroupBox);
    BitBtn12 = named(hostNameButton(IntegrationGroupBox, Edit15), "BitBtn12");
    CSpinEdit10 = numberField(IntegrationGroupBox, "INTEGRATION", "Port");
    CSpinEdit26 = numberField(IntegrationGroupBox, "INTEGRATION", "Port2");
    CSpinEdit19 = numberField(IntegrationGroupBox, "INTEGRATION", "KeepAliveInterval");
    ig->addWidget(new QLabel(QStringLiteral("Режим"), IntegrationGroupBox), 0, 0);
    ig->addWidget(ComboBox32, 0, 1);
    ig->addWidget(new QLabel(QStringLiteral("Сервер и БД"), IntegrationGroupBox), 1, 0);
    ig->addWidget(Edit15, 1, 1);
    ig->addWidget(BitBtn12, 1, 2);
    ig->addWidget(new QLabel(QStringLiteral("Порт сервера"), IntegrationGroupBox), 2, 0);
    ig->addWidget(CSpinEdit10, 2, 1);
    ig->addWidget(new QLabel(QStringLiteral("Порт БД"), IntegrationGroupBox), 3, 0);
    ig->addWidget(CSpinEdit26, 3, 1);
    ig->addWidget(new QLabel(QStringLiteral("Интервал \"Я жив\", сек"), IntegrationGroupBox), 4, 0);
    ig->addWidget(CSpinEdit19, 4, 1);
    ig->setColumnStretch(1, 1);
    lay->addWidget(IntegrationGroupBox);

    DevLineGroupBox = new QGroupBox(QStringLiteral("Интеграция с DevLine"), page);
    auto* dg = new QHBoxLayout(DevLineGroupBox);
    Edit18 = new QLineEdit(DevLineGroupBox);
    // The field only displays the value and cannot be typed into; the button beside it leads to
    // Button8Click.
    Edit18->setReadOnly(true);
    Button8 = new QPushButton(QStringLiteral("Изменить"), DevLineGroupBox);
    dg->addWidget(Edit18, 1);
    dg->addWidget(Button8);
    lay->addWidget(DevLineGroupBox);
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });

    PindarGroupBox = new QGroupBox(QStringLiteral("Интеграция с Pindar"), page);
    auto* pg = new QGridLayout(PindarGroupBox);
    ComboBox17 = new QComboBox(PindarGroupBox);
    ComboBox17->addItems({QStringLiteral("ВЫКЛ"), QStringLiteral("ВКЛ")});
    Edit8 = new QLineEdit(PindarGroupBox);
    CSpinEdit2 = numberField(PindarGroupBox, "PINDAR", "Port");
    pg->addWidget(new QLabel(QStringLiteral("Режим"), PindarGroupBox), 0, 0);
    pg->addWidget(ComboBox17, 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("Сервер/БД"), PindarGroupBox), 1, 0);
    pg->addWidget(Edit8, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("Порт сервера"), PindarGroupBox), 2, 0);
    pg->addWidget(CSpinEdit2, 2, 1);
    pg->setColumnStretch(1, 1);
    lay->addWidget(PindarGroupBox);
    connect(ComboBox17, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox17Change(); });
    lay->addStretch(1);
    return page;
}

// Builds the MySQL and backup groups, then installs the functions that reach outside the form: the
// device query and two file dialogs. These are assigned on each call, so a replacement for one of
// them has to be set after this page is built.
QWidget* TMainForm::buildDatabasePage() {
    auto* page = new QWidget(SettingsPages);
    auto* lay = new QVBoxLayout(page);

    MySqlGroupBox = named(new QGroupBox(QStringLiteral("Сервер MySQL"), page), "GroupBox12");
    auto* mg = new QGridLayout(MySqlGroupBox);
    ComboBox13 = new QComboBox(MySqlGroupBox);
    ComboBox13->addItems({QStringLiteral("Выкл"), QStringLiteral("Вкл")});
    Edit6 = new QLineEdit(MySqlGroupBox);
    BitBtn7 = named(hostNameButton(MySqlGroupBox, Edit6), "BitBtn7");
    CSpinEdit11 = numberField(MySqlGroupBox, "MYSQL", "Port");
    Edit10 = new QLineEdit(MySqlGroupBox);
    Edit11 = new QLineEdit(MySqlGroupBox);
    // Only the display is masked: text() still returns the password as typed.
    Edit11->setEchoMode(QLineEdit::Password);
    Edit9 = new QLineEdit(MySqlGroupBox);
    // The database name is shown but not typed in; the button in the same row runs Button1Click.
    Edit9->setReadOnly(true);
    Button1 = named(new QPushButton(QStringLiteral("Подключиться"), MySqlGroupBox), "Button1");
    Label15 = named(new QLabel(QStringLiteral("Режим клиента"), MySqlGroupBox), "Label15");
    ComboBox11 = new QComboBox(MySqlGroupBox);
    ComboBox11->addItems({QStringLiteral("Без управления"), QStringLiteral("С управлением")});
    CheckBox2 = named(new QCheckBox(QStringLiteral("Обязательный ввод причины"), MySqlGroupBox), "CheckBox2");
    CheckBox3 = named(new QCheckBox(QStringLiteral("Обязательный ввод принятых мер"), MySqlGroupBox), "CheckBox3");
    CheckBox4 = new QCheckBox(QStringLiteral("Автоматическое начало смены в"), MySqlGroupBox);
    // The hour and the minute are separate keys with separate ranges, so each field has its own
    // rule.
    CSpinEdit24 = numberField(MySqlGroupBox, "MYSQL", "AutoDbStartHour");
    CSpinEdit25 = numberField(MySqlGroupBox, "MYSQL", "AutoDbStartMinute");
    mg->addWidget(new QLabel(QStringLiteral("Режим"), MySqlGroupBox), 0, 0);
    mg->addWidget(ComboBox13, 0, 1);
    mg->addWidget(Label15, 0, 3);
    mg->addWidget(ComboBox11, 0, 4);
    mg->addWidget(named(new QLabel(QStringLiteral("Сервер"), MySqlGroupBox), "Label23"), 1, 0);
    mg->addWidget(Edit6, 1, 1);
    mg->addWidget(BitBtn7, 1, 2);
    mg->addWidget(named(new QLabel(QStringLiteral("Порт"), MySqlGroupBox), "Label28"), 1, 3);
    mg->addWidget(CSpinEdit11, 1, 4);
    mg->addWidget(named(new QLabel(QStringLiteral("Логин"), MySqlGroupBox), "Label51"), 2, 0);
    mg->addWidget(Edit10, 2, 1);
    mg->addWidget(named(new QLabel(QStringLiteral("Пароль"), MySqlGroupBox), "Label52"), 2, 3);
    mg->addWidget(Edit11, 2, 4);
    mg->addWidget(named(new QLabel(QStringLiteral("База данных"), MySqlGroupBox), "Label62"), 3, 0);
    mg->addWidget(Edit9, 3, 1);
    mg->addWidget(Button1, 3, 3, 1, 2);
    mg->addWidget(CheckBox2, 4, 0, 1, 5);
    mg->addWidget(CheckBox3, 5, 0, 1, 5);
    // The check box, the two fields and the colon get a row layout of their own. Placed directly
    // in the grid, they would be pulled apart by the widths of its columns.
    auto* shift = new QHBoxLayout;
    shift->addWidget(CheckBox4);
    shift->addWidget(CSpinEdit24);
    shift->addWidget(new QLabel(QStringLiteral(":"), MySqlGroupBox));
    shift->addWidget(CSpinEdit25);
    shift->addStretch(1);
    mg->addLayout(shift, 6, 0, 1, 5);
    mg->setColumnStretch(1, 1);
    mg->setColumnStretch(4, 1);
    lay->addWidget(MySqlGroupBox);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    BackupGroupBox = named(new QGroupBox(QStringLiteral("Резервное копирование"), page), "GroupBox4");
    auto* bg = new QGridLayout(BackupGroupBox);
    Edit2 = new QLineEdit(BackupGroupBox);
    Edit2->setReadOnly(true);
    Button3 = named(new QPushButton(QStringLiteral("Изменить"), BackupGroupBox), "Button3");
    ComboBox8 = new QComboBox(BackupGroupBox);
    // Index and millions differ by one: index 0 is 1 000 000 and index 9 is 10 000 000. The "-"
    // added after the loop is index 10, so more steps in the loop would move it.
    for (int millions = 1; millions <= 10; ++millions)
        ComboBox8->addItem(QStringLiteral("%1 000 000").arg(millions));
    ComboBox8->addItem(QStringLiteral("-"));
    bg->addWidget(named(new QLabel(QStringLiteral("Каталог резервных копий"), BackupGroupBox), "Label24"), 0, 0, 1, 2);
    bg->addWidget(Edit2, 1, 0);
    bg->addWidget(Button3, 1, 1);
    bg->addWidget(named(new QLabel(QStringLiteral("Наибольшее число записей в БД, млн"), BackupGroupBox), "Label25"),
                  2, 0);
    bg->addWidget(ComboBox8, 2, 1);
    bg->setColumnStretch(0, 1);
    lay->addWidget(BackupGroupBox);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    // A thin wrapper around the bridge library's call, held in a member so that the caller does
    // not depend on the library directly.
    getDeviceId = [](int index, unsigned char* buffer) { return GetDeviceID(index, buffer); };
    // Returns the chosen folder, or nullopt when the dialog is cancelled, so a cancel cannot be
    // mistaken for an empty path. Edit2 is read at each call, and the dialog opens at the folder
    // shown there then.
    browseFolder = [this]() -> std::optional<std::string> {
        QFileDialog dlg(this, QStringLiteral("Выбрать каталог"), Edit2->text());
        dlg.setFileMode(QFileDialog::Directory);
        // An edit box for the path, no button for new folders.
        dlg.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return u(dlg.selectedFiles().front());
    };
    // Asks for the viewer program, starting in folder with fileName preselected. The filter lists
    // observer.exe alone, and the file must exist. A cancel returns an empty string, not nullopt
    // as in browseFolder.
    chooseViewerFile = [this](const std::string& folder, const std::string& fileName) {
        QFileDialog dlg(this, QString(), q(folder), QStringLiteral("observer.exe (observer.exe)"));
        dlg.selectFile(q(fileName));
        dlg.setFileMode(QFileDialog::ExistingFile);
        // Completes a name typed without an extension: "observer" becomes "observer.exe".
        dlg.setDefaultSuffix(QStringLiteral("exe"));
        dlg.setHistory({});
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::string();
        return u(dlg.selectedFiles().front());
    };
    return page;
}

}  // namespace kavox::setup
