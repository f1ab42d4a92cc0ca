#include "setup/ui/mainform.h"

#include "common/areas/areas.h"
#include "common/clock.h"
#include "common/inifile.h"
#include "common/instancenames.h"
#include "common/lang/langdefaults.h"
#include "common/lang/langfile.h"
#include "common/myapi.h"
#include "common/paths.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "common/ui/readform.h"
#include "setup/adminkey.h"
#include "setup/fieldlimits.h"
#include "setup/lyrneimport.h"
#include "setup/selection.h"
#include "setup/ui/icondlg.h"
#include "setup/ui/mysqldlg.h"
#include "setup/ui/numberfield.h"
#include "setup/ui/operatordlg.h"

#include "serbridge.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace kavox::setup {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string u(const QString& s) {
    return s.toStdString();
}

// Sets a control's value without running its change handler.
template <typename W, typename F>
void quietly(W* w, F&& f) {
    const QSignalBlocker block(w);
    f(w);
}

// Gives an object the name it has in the form, so that its texts can be found by name.
template <typename T>
T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The numeric field of a kavox.ini key: its range from the key table, step 1.
NumberField* numberField(QWidget* parent, const char* section, const char* key) {
    return new NumberField(parent, FieldRuleOfKey(section, key));
}

// A fractional field with the key's range and decimals.
QDoubleSpinBox* fraction(QWidget* parent, double lo, double hi, int decimals) {
    auto* s = new QDoubleSpinBox(parent);
    s->setDecimals(decimals);
    s->setRange(lo, hi);
    return s;
}

constexpr int kCfgTimerMs = 100;
constexpr unsigned kOpenPauseMs = 500;
constexpr int kPlanModePlan = 0, kPlanModeView = 1, kPlanModeOff = 2;

// Tree pictures: numbered squares, one colour per index.
QIcon treeIcon(int index) {
    static QHash<int, QIcon> cache;
    if (cache.contains(index)) return cache.value(index);
    QPixmap pm(16, 16);
    pm.fill(QColor::fromHsv((index * 37) % 360, 160, 220));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 15);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QString::number(index));
    p.end();
    cache.insert(index, QIcon(pm));
    return cache.value(index);
}

// The window's wait between the reports of a deletion series: paints, takes no input.
void waitServingPaint(unsigned ms) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void fill(QComboBox* box, const PanelList& l) {
    box->clear();
    for (const auto& s : l.items)
        box->addItem(q(s));
    box->setEnabled(l.shown && !l.items.empty());
    box->setVisible(l.shown && !l.items.empty());
    box->setFixedWidth(l.wide ? 194 : 97);
    if (box->count() > 0) box->setCurrentIndex(0);
}

}  // namespace

TMainForm::TMainForm() : editor_(ctx_) {
    setObjectName(QStringLiteral("MainForm"));
    auto* central = new QWidget(this);
    auto* top = new QHBoxLayout(central);

    auto* treeBox = new QGroupBox(QStringLiteral("Дерево объектов"), central);
    TreeGroupBox = treeBox;
    treeBox->setObjectName(QStringLiteral("TreeGroupBox"));
    auto* treeLay = new QVBoxLayout(treeBox);
    ObjTree = new QTreeWidget(treeBox);
    ObjTree->setHeaderHidden(true);
    ObjTree->setMinimumWidth(260);
    StaticText1 = new QLabel(treeBox);
    StaticText1->setWordWrap(true);
    StaticText1->setMinimumHeight(34);
    treeLay->addWidget(ObjTree, 1);
    treeLay->addWidget(StaticText1);
    top->addWidget(treeBox, 2);

    auto* right = new QVBoxLayout;
    auto* objBox = new QGroupBox(QStringLiteral("Параметры"), central);
    GroupBox2 = objBox;
    named(objBox, "GroupBox2");
    auto* g = new QGridLayout(objBox);
    ComboBox16 = new QComboBox(objBox);
    ComboBox16->setMaxVisibleItems(30);
    Edit1 = new QLineEdit(objBox);
    Edit1->setMaxLength(25);
    Label2 = new QLabel(QStringLiteral("Номер"), objBox);
    Label3 = new QLabel(QStringLiteral("БЛ"), objBox);
    Label4 = new QLabel(QStringLiteral("Канал"), objBox);
    ComboBox1 = new QComboBox(objBox);
    ComboBox2 = new QComboBox(objBox);
    ComboBox3 = new QComboBox(objBox);
    ComboBox28 = new QComboBox(objBox);
    for (const char* s :
         {"не указан", "Kavo-Mirta", "Kavo-Soren", "Kavo-Sorena", "Kavo-Mirta-С", "Vilna", "Brisa/Tavel", "Sterk"})
        ComboBox28->addItem(QString::fromUtf8(s));
    ComboBox35 = new QComboBox(objBox);
    ComboBox35->addItems({QStringLiteral("RS485"), QStringLiteral("UDP")});
    ComboBox35->setEnabled(false);
    Edit14 = new QLineEdit(objBox);
    Edit12 = new QLineEdit(objBox);
    Edit12->setMaxLength(15);
    Edit13 = new QLineEdit(objBox);
    Edit13->setMaxLength(15);
    Edit13->setEchoMode(QLineEdit::Password);
    Edit16 = new QLineEdit(objBox);
    RxSpinEdit4 = new NumberField(objBox, {0, 65535});
    RxSpinEdit5 = new NumberField(objBox, {0, 65535});
    CSpinEdit4 = new NumberField(objBox, {1, 100});
    Image1 = new QLabel(objBox);
    Image1->setFixedSize(32, 32);
    named(Image1, "Image1");
    int row = 0;
    g->addWidget(named(buddy(QStringLiteral("Тип"), ComboBox16), "Label36"), row, 0);
    g->addWidget(ComboBox16, row, 1, 1, 2);
    g->addWidget(Image1, row++, 3, 2, 1, Qt::AlignRight | Qt::AlignTop);
    g->addWidget(named(buddy(QStringLiteral("Имя"), Edit1), "Label1"), row, 0);
    g->addWidget(Edit1, row++, 1, 1, 2);
    g->addWidget(Label2, row, 0);
    g->addWidget(Label3, row, 1);
    g->addWidget(Label4, row++, 2);
    g->addWidget(ComboBox1, row, 0);
    // The DevLine camera's number field takes the place of the first list, under its caption.
    g->addWidget(CSpinEdit4, row, 0);
    g->addWidget(ComboBox2, row, 1);
    g->addWidget(ComboBox3, row++, 2);
    g->addWidget(buddy(QStringLiteral("Тип бъекта, подключаемого к СД"), ComboBox28), row, 0, 1, 2);
    g->addWidget(ComboBox28, row++, 2, 1, 2);
    Label7 = named(buddy(QStringLiteral("Тип"), ComboBox35), "Label46");
    g->addWidget(Label7, row, 0);
    g->addWidget(ComboBox35, row++, 1);
    AddressLabel = buddy(QStringLiteral("IP-адрес"), Edit14);
    SecondAddressLabel = buddy(QStringLiteral("IP-адрес"), Edit16);
    // The address captions are as long as "IP-адрес поворотной платформы": each label stands
    // above its field.
    g->addWidget(AddressLabel, row, 0, 1, 2);
    g->addWidget(SecondAddressLabel, row++, 2, 1, 2);
    g->addWidget(Edit14, row, 0, 1, 2);
    g->addWidget(Edit16, row++, 2, 1, 2);
    g->addWidget(buddy(QStringLiteral("Логин"), Edit12), row, 0);
    g->addWidget(Edit12, row, 1);
    g->addWidget(buddy(QStringLiteral("Пароль"), Edit13), row, 2);
    g->addWidget(Edit13, row++, 3);
    g->addWidget(buddy(QStringLiteral("Код Torvim"), RxSpinEdit4), row, 0);
    g->addWidget(RxSpinEdit4, row, 1);
    PortLabel = buddy(QStringLiteral("№ комплекса Torvim"), RxSpinEdit5);
    g->addWidget(PortLabel, row, 2);
    g->addWidget(RxSpinEdit5, row++, 3);
    GroupBox25 = new QGroupBox(QStringLiteral("Доп. информация (только для режима интеграции с внешним ПО)"), objBox);
    auto* ig = new QGridLayout(GroupBox25);
    Edit17 = new QLineEdit(GroupBox25);
    Edit17->setMaxLength(50);
    RxSpinEdit6 = new DecimalField(GroupBox25, kLatitudeRule);
    RxSpinEdit7 = new DecimalField(GroupBox25, kLongitudeRule);
    Button7 = new QPushButton(QStringLiteral("Изменить"), GroupBox25);
    ig->addWidget(new QLabel(QStringLiteral("Описание"), GroupBox25), 0, 0);
    ig->addWidget(Edit17, 0, 1, 1, 3);
    ig->addWidget(new QLabel(QStringLiteral("Географ. широта"), GroupBox25), 1, 0);
    ig->addWidget(RxSpinEdit6, 1, 1);
    ig->addWidget(new QLabel(QStringLiteral("Географ. долгота"), GroupBox25), 1, 2);
    ig->addWidget(RxSpinEdit7, 1, 3);
    ig->addWidget(Button7, 2, 3);
    g->addWidget(GroupBox25, row++, 0, 1, 4);
    GroupBox27 = new QGroupBox(QStringLiteral("Координаты окна камеры"), objBox);
    auto* wg = new QGridLayout(GroupBox27);
    int col = 0;
    for (auto [box, label] : {std::pair{&WinLeft, "Xлев.верх."}, std::pair{&WinTop, "Yлев.верх."},
                              std::pair{&WinRight, "Хправ.низ"}, std::pair{&WinBottom, "Yправ.низ"}}) {
        *box = new NumberField(GroupBox27, kCameraWindowRule);
        wg->addWidget(new QLabel(QString::fromUtf8(label), GroupBox27), 0, col);
        wg->addWidget(*box, 1, col++);
    }
    Button9 = new QPushButton(QStringLiteral("Изменить"), GroupBox27);
    wg->addWidget(Button9, 1, col);
    // The cursor's screen position, so that the window corners can be read off the screen.
    Edit19 = new QLineEdit(GroupBox27);
    Edit20 = new QLineEdit(GroupBox27);
    for (auto [edit, label] : {std::pair{Edit19, "X"}, std::pair{Edit20, "Y"}}) {
        edit->setReadOnly(true);
        edit->setMaximumWidth(70);
    }
    wg->addWidget(new QLabel(QStringLiteral("X"), GroupBox27), 2, 0, Qt::AlignRight);
    wg->addWidget(Edit19, 2, 1);
    wg->addWidget(new QLabel(QStringLiteral("Y"), GroupBox27), 2, 2, Qt::AlignRight);
    wg->addWidget(Edit20, 2, 3);
    GroupBox27->hide();
    g->addWidget(GroupBox27, row++, 0, 1, 4);
    g->setRowStretch(row, 1);
    // The six buttons stand below the panel at the foot of the page, where they stay whatever
    // the type shows.
    auto* buttons = new QGridLayout;
    BitBtn1 = named(new QPushButton(QStringLiteral("Добавить"), objBox), "BitBtn1");
    BitBtn2 = named(new QPushButton(QStringLiteral("Удалить"), objBox), "BitBtn2");
    BitBtn3 = named(new QPushButton(QStringLiteral("Найти"), objBox), "BitBtn3");
    BitBtn4 = named(new QPushButton(QStringLiteral("Вверх"), objBox), "BitBtn4");
    BitBtn5 = named(new QPushButton(QStringLiteral("Вниз"), objBox), "BitBtn5");
    BitBtn10 = named(new QPushButton(QStringLiteral("Переименовать"), objBox), "BitBtn10");
    buttons->addWidget(BitBtn1, 0, 0);
    buttons->addWidget(BitBtn2, 0, 1);
    buttons->addWidget(BitBtn3, 0, 2);
    buttons->addWidget(BitBtn4, 1, 0);
    buttons->addWidget(BitBtn5, 1, 1);
    buttons->addWidget(BitBtn10, 1, 2);

    auto* planBox = new QGroupBox(QStringLiteral("План и звук"), central);
    PlanGroupBox = named(planBox, "PlanGroupBox");
    auto* pg = new QGridLayout(planBox);
    ComboBox29 = new QComboBox(planBox);
    ComboBox29->addItems({QStringLiteral("План"), QStringLiteral("Граф. модуль"), QStringLiteral("Не использовать")});
    Edit3 = new QLineEdit(planBox);
    Edit3->setReadOnly(true);
    auto* openPlan = named(new QPushButton(QStringLiteral("…"), planBox), "SpeedButton7");
    openPlan->setToolTip(QStringLiteral("Открыть файл плана"));
    auto* closePlan = named(new QPushButton(QStringLiteral("×"), planBox), "SpeedButton8");
    closePlan->setToolTip(QStringLiteral("Закрыть файл плана"));
    planFileButtons_ = {openPlan, closePlan};
    ComboBox27 = new QComboBox(planBox);
    ComboBox27->addItems({QStringLiteral("Звуковая карта"), QStringLiteral("Системный динамик"),
                          QStringLiteral("Без звука")});
    pg->addWidget(named(new QLabel(QStringLiteral("Режим"), planBox), "Label33"), 0, 0);
    pg->addWidget(ComboBox29, 0, 1, 1, 3);
    pg->addWidget(named(buddy(QStringLiteral("Файл"), Edit3), "Label27"), 1, 0);
    pg->addWidget(Edit3, 1, 1);
    pg->addWidget(openPlan, 1, 2);
    pg->addWidget(closePlan, 1, 3);
    pg->addWidget(named(new QLabel(QStringLiteral("Источник звука"), planBox), "Label65"), 2, 0);
    pg->addWidget(ComboBox27, 2, 1, 1, 3);
    pg->setColumnStretch(1, 1);
    // The object panel and the settings of the complex, one page each, so that every page has
    // the window's whole height.
    SettingsPages = new QTabWidget(central);
    auto* objPage = new QWidget(SettingsPages);
    auto* objLay = new QVBoxLayout(objPage);
    objLay->addWidget(objBox, 1);
    objLay->addLayout(buttons);
    SettingsPages->addTab(objPage, QStringLiteral("Объект"));
    auto* planPage = new QWidget(SettingsPages);
    auto* planLay = new QVBoxLayout(planPage);
    planLay->addWidget(planBox);

    auto* opBox = new QGroupBox(QStringLiteral("Операторы"), central);
    OperatorsGroupBox = named(opBox, "GroupBox24");
    auto* og = new QGridLayout(opBox);
    ComboBox26 = new QComboBox(opBox);
    ComboBox26->addItems({QStringLiteral("С операторами"), QStringLiteral("Без операторов")});
    AdvStringGrid1 = new QTableWidget(2, 5, opBox);
    AdvStringGrid1->setHorizontalHeaderLabels({QStringLiteral("N"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
                                               QStringLiteral("Отчество"), QStringLiteral("Пароль")});
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdvStringGrid1->setMinimumHeight(110);
    Button4 = named(new QPushButton(QStringLiteral("Добавить"), opBox), "Button4");
    Button5 = named(new QPushButton(QStringLiteral("Изменить"), opBox), "Button5");
    Button6 = named(new QPushButton(QStringLiteral("Удалить"), opBox), "Button6");
    og->addWidget(named(new QLabel(QStringLiteral("Режим"), opBox), "Label48"), 0, 0);
    og->addWidget(ComboBox26, 0, 1, 1, 2);
    og->addWidget(AdvStringGrid1, 1, 0, 1, 3);
    og->addWidget(Button4, 2, 0);
    og->addWidget(Button5, 2, 1);
    og->addWidget(Button6, 2, 2);
    planLay->addWidget(opBox, 1);
    SettingsPages->addTab(planPage, QStringLiteral("План, операторы"));
    SettingsPages->addTab(buildPortsPage(), QStringLiteral("COM-порты"));
    SettingsPages->addTab(buildUlmenPage(), QStringLiteral("Ulmen"));
    SettingsPages->addTab(buildLinksPage(), QStringLiteral("Связь"));

    QWidget* dbPage = buildDatabasePage();
    KeyGenGroupBox = new QGroupBox(QStringLiteral("Ключ администратора"), dbPage);
    auto* kg = new QGridLayout(KeyGenGroupBox);
    ComboBox9 = new QComboBox(KeyGenGroupBox);
    BitBtn8 = new QPushButton(QStringLiteral("Создать"), KeyGenGroupBox);
    BitBtn8->setToolTip(QStringLiteral("Создать ключ администратора"));
    BitBtn9 = new QPushButton(QStringLiteral("Проверить"), KeyGenGroupBox);
    BitBtn9->setToolTip(QStringLiteral("Проверить ключ администратора"));
    Edit4 = new QLineEdit(KeyGenGroupBox);
    Edit5 = new QLineEdit(KeyGenGroupBox);
    Edit4->setReadOnly(true);
    Edit5->setReadOnly(true);
    kg->addWidget(new QLabel(QStringLiteral("Ключевой диск"), KeyGenGroupBox), 0, 0);
    kg->addWidget(ComboBox9, 0, 1);
    kg->addWidget(BitBtn8, 0, 2);
    kg->addWidget(BitBtn9, 0, 3);
    kg->addWidget(new QLabel(QStringLiteral("Версия"), KeyGenGroupBox), 1, 0);
    kg->addWidget(Edit4, 1, 1);
    kg->addWidget(new QLabel(QStringLiteral("Дата создания"), KeyGenGroupBox), 1, 2);
    kg->addWidget(Edit5, 1, 3);
    StartModeLabel = new QLabel(QStringLiteral("Режим запуска сервера"), KeyGenGroupBox);
    ComboBox34 = new QComboBox(KeyGenGroupBox);
    ComboBox34->addItems({QStringLiteral("Ручной"), QStringLiteral("Автозагрузка")});
    kg->addWidget(StartModeLabel, 2, 0);
    kg->addWidget(ComboBox34, 2, 1);
    dbPage->layout()->addWidget(KeyGenGroupBox);
    static_cast<QVBoxLayout*>(dbPage->layout())->addStretch(1);
    SettingsPages->addTab(dbPage, QStringLiteral("База данных"));
    right->addWidget(SettingsPages, 1);
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
    connect(ComboBox26, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox26Change(); });
    connect(Button4, &QPushButton::clicked, this, [this] { OperatorButtonClick(OperatorDlgMode::Add); });
    connect(Button5, &QPushButton::clicked, this, [this] { OperatorButtonClick(OperatorDlgMode::Edit); });
    connect(Button6, &QPushButton::clicked, this, [this] { OperatorButtonClick(OperatorDlgMode::Delete); });
    top->addLayout(right, 3);
    setCentralWidget(central);
    // Large enough for every page, but never beyond the screen.
    QSize size(1000, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableSize());
    resize(size);

    auto* file = named(menuBar()->addMenu(QStringLiteral("Файл")), "FileItems");
    QAction* fileNew =
        named(file->addAction(QStringLiteral("Создать"), QKeySequence::New, this, [this] { FileNewItemClick(); }),
              "FileNewItem");
    QAction* fileOpen =
        named(file->addAction(QStringLiteral("Открыть"), QKeySequence::Open, this, [this] { FileOpenItemClick(); }),
              "FileOpenItem");
    QAction* fileSave =
        named(file->addAction(QStringLiteral("Сохранить"), QKeySequence::Save, this, [this] { FileSaveItemClick(); }),
              "FileSaveItem");
    LyrneImportItem =
        file->addAction(QStringLiteral("Импорт конфигурации \"Lyrne\""), this, [this] { LyrneImportItemClick(); });
    LyrneImportItem->setVisible(false);
    file->addSeparator();
    named(file->addAction(QStringLiteral("Выход"), this, [this] { close(); }), "ExitItem");
    // The tool bar: the three file commands as buttons of their own (their captions are set
    // apart from the menu's).
    QToolBar* tools = addToolBar(QStringLiteral("Файл"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const QStyle::StandardPixmap toolIcons[3] = {QStyle::SP_FileIcon, QStyle::SP_DialogOpenButton,
                                                 QStyle::SP_DialogSaveButton};
    QAction* toolActions[3] = {fileNew, fileOpen, fileSave};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(tools);
        b->setObjectName(QStringLiteral("ToolButton%1").arg(i + 1));
        b->setText(toolActions[i]->text());
        b->setIcon(style()->standardIcon(toolIcons[i]));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(b, &QToolButton::clicked, toolActions[i], &QAction::trigger);
        tools->addWidget(b);
        ToolButtons[static_cast<std::size_t>(i)] = b;
    }
    StatusPanel0 = new QLabel(this);
    statusBar()->addWidget(StatusPanel0, 1);

    CfgTimer = new QTimer(this);
    CfgTimer->setInterval(kCfgTimerMs);
    connect(CfgTimer, &QTimer::timeout, this, [this] { CfgTimerTimer(); });
    connect(ObjTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { ObjTreeClick(); });
    ObjTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ObjTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = ObjTree->itemAt(pos)) ObjTree->setCurrentItem(item);
        PopupMenu1Popup();
        PopupMenu1->popup(ObjTree->viewport()->mapToGlobal(pos));
    });
    connect(ObjTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        if (!filling_ && cur) ObjTreeClick();
    });
    connect(ComboBox16, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox16Click(); });
    connect(ComboBox35, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox35Change(); });
    connect(ComboBox29, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox29Change(); });
    connect(ComboBox20, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox20Change(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(); });
    connect(openPlan, &QPushButton::clicked, this, [this] { planPicture(true); });
    connect(closePlan, &QPushButton::clicked, this, [this] { planPicture(false); });
    // Quotes and apostrophes are dropped from the name and the description as they are typed.
    for (QLineEdit* e : {Edit1, Edit17})
        connect(e, &QLineEdit::textEdited, this, [e](const QString& t) {
            QString c = t;
            c.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
            if (c != t) e->setText(c);
        });

    chooseFile = [this](bool forSave, const std::string& proposed) {
        const QString f =
            forSave ? QFileDialog::getSaveFileName(this, q(SaveDialog1Title_), q(proposed), QStringLiteral("*.ini"))
                    : QFileDialog::getOpenFileName(this, QString(), q(proposed), QStringLiteral("kavox.ini (*.ini)"));
        std::string path = u(f);
        if (forSave && !path.empty() && std::filesystem::path(path).extension().empty()) path += ".ini";
        return path;
    };

    ctx_.tree = &doc_.tree;
    ctx_.portOwner = &doc_.portOwner;
    ctx_.wait = waitServingPaint;
    ctx_.selectNode = [this](TreeNode* n) { selectNode(n); };
    ctx_.holdTimer = [this](bool hold) {
        if (hold)
            CfgTimer->stop();
        else
            CfgTimer->start();
    };
    ctx_.beep = [] { QApplication::beep(); };
    ctx_.treePicture = [this](const ini::ObjectRecord& r) { return TreePictureOf(r, PortsOf(doc_.cfg)); };
    ctx_.showWaitWindow = [this](bool show) {
        static ui::TReadForm* form = nullptr;
        if (show) {
            form = new ui::TReadForm(this);
            form->setTexts(QStringLiteral("Подождите..."), QStringLiteral("Удаление группы объектов..."));
            form->showNow();
        } else if (form) {
            form->hide();
            delete form;
            form = nullptr;
        }
    };
}

TMainForm::~TMainForm() = default;

QLabel* TMainForm::buddy(const QString& text, QWidget* field) {
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    buddies_.push_back(label);
    return label;
}

void TMainForm::syncLabels() {
    for (QLabel* l : buddies_)
        l->setVisible(!l->buddy()->isHidden());
    for (QWidget* b : planFileButtons_)
        b->setVisible(!Edit3->isHidden());
}

bool TMainForm::ulmenM() const {
    return ComboBox20->currentIndex() == 0;
}

void TMainForm::readLangFile(const std::string& path) {
    lang::LangFile f;
    f.open(path);
    auto t = [&](const char* section, const char* key) { return f.programText(lang::kProgramSetup, section, key); };
    panelTexts_.MsgStr26 = t("MSGSTRING", "MsgStr26");
    panelTexts_.MsgStr27 = t("MSGSTRING", "MsgStr27");
    panelTexts_.MsgStr28 = t("MSGSTRING", "MsgStr28");
    panelTexts_.MsgStr29 = t("MSGSTRING", "MsgStr29");
    panelTexts_.MsgStr30 = t("MSGSTRING", "MsgStr30");
    panelTexts_.MsgStr31 = t("MSGSTRING", "MsgStr31");
    panelTexts_.MsgStr33 = t("MSGSTRING", "MsgStr33");
    panelTexts_.MsgStr34 = t("MSGSTRING", "MsgStr34");
    panelTexts_.MsgStr35 = t("MSGSTRING", "MsgStr35");
    panelTexts_.MsgStr36 = t("MSGSTRING", "MsgStr36");
    panelTexts_.MsgStr37 = t("MSGSTRING", "MsgStr37");
    panelTexts_.MsgStr38 = t("MSGSTRING", "MsgStr38");
    panelTexts_.InfoStr27 = t("WARDSETUP", "WARDSETUPInfoStr27");
    panelTexts_.InfoStr98 = t("WARDSETUP", "WARDSETUPInfoStr98");
    panelTexts_.InfoStr100 = t("WARDSETUP", "WARDSETUPInfoStr100");
    panelTexts_.InfoStr101 = t("WARDSETUP", "WARDSETUPInfoStr101");
    menuTexts_.Dk_pdiCaption = t("WARDSETUP", "Dk_pdiCaption");
    menuTexts_.Tordal_pdiCaption = t("WARDSETUP", "Tordal_pdiCaption");
    menuTexts_.Hodan11_pdiCaption = t("WARDSETUP", "Hodan11_pdiCaption");
    menuTexts_.Hodan12_pdiCaption = t("WARDSETUP", "Hodan12_pdiCaption");
    menuTexts_.Hodan21_pdiCaption = t("WARDSETUP", "Hodan21_pdiCaption");
    menuTexts_.Hodan22_pdiCaption = t("WARDSETUP", "Hodan22_pdiCaption");
    texts_.ErrorMsg = t("MSGSTRING", "ErrorMsg");
    texts_.WarningMsg = t("MSGSTRING", "WarningMsg");
    texts_.InfoStr90 = t("WARDSETUP", "WARDSETUPInfoStr90");
    texts_.InfoStr91 = t("WARDSETUP", "WARDSETUPInfoStr91");
    texts_.InfoStr92 = t("WARDSETUP", "WARDSETUPInfoStr92");
    texts_.InfoStr93 = t("WARDSETUP", "WARDSETUPInfoStr93");
    texts_.InfoStr94 = t("WARDSETUP", "WARDSETUPInfoStr94");
    texts_.InfoStr95 = t("WARDSETUP", "WARDSETUPInfoStr95");
    rootCaption_ = t("MSGSTRING", "MsgStr25");
    MsgStr7_ = t("MSGSTRING", "MsgStr7");
    operatorTexts_.ErrorMsg = texts_.ErrorMsg;
    operatorTexts_.InfoStr79 = t("WARDSETUP", "WARDSETUPInfoStr79");
    operatorTexts_.InfoStr80 = t("WARDSETUP", "WARDSETUPInfoStr80");
    operatorTexts_.InfoStr81 = t("WARDSETUP", "WARDSETUPInfoStr81");
    MsgStr6_ = t("MSGSTRING", "MsgStr6");
    settingsTexts_.ErrorMsg = texts_.ErrorMsg;
    settingsTexts_.InfoStr93 = texts_.InfoStr93;
    settingsTexts_.InfoStr96 = t("WARDSETUP", "WARDSETUPInfoStr96");
    settingsTexts_.InfoStr97 = t("WARDSETUP", "WARDSETUPInfoStr97");
    settingsTexts_.InfoStr99 = t("WARDSETUP", "WARDSETUPInfoStr99");
    settingsTexts_.MsgStr7 = MsgStr7_;
    settingsTexts_.MsgStr27 = panelTexts_.MsgStr27;
    // Lists built from the texts: "off" and "on", the video modes of the editions without their
    // own list.
    const QString off = q(t("TABLE1STRINGS", "Table1Str11"));
    for (QComboBox* box : {ComboBox14, ComboBox5, ComboBox21, ComboBox22, ComboBox24, ComboBox7})
        box->setItemText(0, off);
    ComboBox13->setItemText(0, off);
    ComboBox13->setItemText(1, q(t("TABLE1STRINGS", "Table1Str12")));
    if (Edition != kEditionLomarMTv) {
        ComboBox15->setItemText(0, off);
        ComboBox15->setItemText(1, q(t("MSGSTRING", "MsgStr36")));
        ComboBox15->setItemText(2, q(t("MSGSTRING", "MsgStr35")));
    }
    setWindowTitle(q(t("WARDSETUP", "Caption")));
    applyLangTexts(f);
    ComboBox16->clear();
    for (const auto& s : TypeListTexts(Edition, panelTexts_))
        ComboBox16->addItem(q(s));
}

bool TMainForm::FormCreate() {
    Edition = DetectEdition(ProgramName(), ProgramFolder(), EditionSet::WithLomarMTv);
    ctx_.edition = Edition;
    applyEditionLayout();
    for (const std::string& root : ListRemovableDrives())
        ComboBox9->addItem(q(root));
    ComboBox9->setCurrentIndex(0);

    readLangFile(lang::LangFilePath());
    ctx_.panelTexts = panelTexts_;
    ctx_.texts = texts_;

    std::string error;
    if (!CfgMapHandle.open(areas::kCfgAreaName, areas::kMailboxAreaBytes, &error) ||
        !PlanMapHandle.open(areas::kPlanAreaName, areas::kMailboxAreaBytes, &error)) {
        ShowPrompt(MsgStr6_, texts_.ErrorMsg, PromptIcon::Error);
        return false;
    }
    CfgMap = static_cast<areas::TOutObj*>(CfgMapHandle.data());
    PlanMap = static_cast<const areas::TOutObj*>(PlanMapHandle.data());
    ctx_.cfg = CfgMap;
    areas::storeFlag(CfgMap->Mode, 1);

    ShowTypeParams();
    FileNewItemClick();
    CfgTimer->start();
    setWindowTitle(windowTitle() + " - " + q(VersionText));
    return true;
}

void TMainForm::applyEditionLayout() {
    auto hide = [](std::initializer_list<QWidget*> ws) {
        for (QWidget* w : ws) {
            w->hide();
            w->setEnabled(false);
        }
    };
    auto show = [](std::initializer_list<QWidget*> ws) {
        for (QWidget* w : ws) {
            w->show();
            w->setEnabled(true);
        }
    };
    // In every edition first: no bridge group and no Pindar group, the comment boxes hidden and
    // clear, the client mode hidden at its first entry, no Lyrne import.
    hide({BridgeGroupBox, PindarGroupBox});
    quietly(ComboBox17, [](QComboBox* b) { b->setCurrentIndex(0); });
    for (QCheckBox* b : {CheckBox2, CheckBox3}) {
        b->hide();
        b->setChecked(false);
    }
    Label15->hide();
    ComboBox11->hide();
    quietly(ComboBox11, [](QComboBox* b) { b->setCurrentIndex(0); });
    if (LyrneImportItem) LyrneImportItem->setVisible(false);
    // Every edition shows the two comment boxes.
    show({CheckBox2, CheckBox3});
    switch (Edition) {
        case kEditionUlmen:
            show({PindarGroupBox});
            hide({KeyGenGroupBox, KavoGroupBox, AdamGroupBox, VoskelGroupBox, StartModeLabel, ComboBox34});
            break;
        case kEditionLomarMUlmen:
            show({BridgeGroupBox});
            hide({KeyGenGroupBox, KavoGroupBox, PindarGroupBox, UlmenGroupBox, LomarGroupBox, VoskelGroupBox,
                  AdamGroupBox, FixGroupBox, StartModeLabel, ComboBox34});
            break;
        case kEditionLomarMTv:
            show({KeyGenGroupBox});
            if (LyrneImportItem) LyrneImportItem->setVisible(true);
            hide({OperatorsGroupBox, PlanGroupBox, KavoGroupBox, UlmenGroupBox, LomarGroupBox, AdamGroupBox,
                  VoskelGroupBox, PindarGroupBox, MySqlGroupBox, BridgeGroupBox, BackupGroupBox, StartModeLabel,
                  ComboBox34});
            quietly(ComboBox15, [](QComboBox* b) {
                b->clear();
                b->addItems({QStringLiteral("ВЫКЛ"), QStringLiteral("Клиент"), QStringLiteral("Авто"),
                             QStringLiteral("Порт, Lyrne")});
                b->setCurrentIndex(0);
            });
            break;
        default:
            break;
    }
    // A page whose every group the edition hides is not offered.
    for (int i = 1; i < SettingsPages->count(); ++i) {
        const auto groups = SettingsPages->widget(i)->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
        const bool any = std::any_of(groups.begin(), groups.end(), [](QGroupBox* g) { return !g->isHidden(); });
        SettingsPages->setTabVisible(i, any);
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (CfgMap) areas::storeFlag(CfgMap->Mode, 0);
    CfgTimer->stop();
    CfgMap = nullptr;
    PlanMap = nullptr;
    ctx_.cfg = nullptr;
    CfgMapHandle.close();
    PlanMapHandle.close();
    event->accept();
}

void TMainForm::ShowTypeParams() {
    const int pos = ComboBox16->currentIndex();
    const PanelSpec p =
        DescribePanel(Edition, pos < 0 ? 0 : pos, ulmenM() ? 2 : 1, panelTexts_, ctx_.devices, pindarOn());
    Edit1->clear();
    Edit1->setVisible(p.nameShown);
    Edit1->setEnabled(p.nameEnabled);
    fill(ComboBox1, p.first);
    fill(ComboBox2, p.second);
    fill(ComboBox3, p.third);
    Label2->setText(q(p.first.caption));
    Label3->setText(q(p.second.caption));
    Label4->setText(q(p.third.caption));
    // isHidden, not isVisible: the panel is set up also while the window is not shown yet.
    Label2->setVisible(!ComboBox1->isHidden() || p.cameraNumberField);
    Label3->setVisible(!ComboBox2->isHidden());
    Label4->setVisible(!ComboBox3->isHidden());
    ComboBox28->setVisible(p.connectedObject);
    ComboBox35->setVisible(p.transport);
    ComboBox35->setEnabled(p.transport);
    Edit14->clear();
    Edit14->setVisible(!p.addressCaption.empty());
    AddressLabel->setText(q(p.addressCaption));
    SecondAddressLabel->setText(p.secondAddressCaption.empty() ? QStringLiteral("IP-адрес")
                                                               : q(p.secondAddressCaption));
    Edit12->clear();
    Edit13->clear();
    Edit12->setVisible(p.loginPassword);
    Edit13->setVisible(p.loginPassword);
    Edit16->setVisible(!p.secondAddressCaption.empty());
    RxSpinEdit4->setVisible(p.pindarFields);
    if (pos == 1) {
        RxSpinEdit4->showValue(0);
        RxSpinEdit5->showValue(0);
    }
    RxSpinEdit5->setVisible(p.pindarFields);
    // The complex-number field doubles as the UDP port field of the line devices.
    PortLabel->setText(p.portField ? QStringLiteral("Порт") : QStringLiteral("№ комплекса Torvim"));
    CSpinEdit4->setVisible(p.cameraNumberField);
    Image1->setVisible(p.picture >= 0);
    Image1->setPixmap(p.picture >= 0 ? SetupListPicture(p.picture) : QPixmap());
    GroupBox27->setVisible(p.cameraWindow);
    GroupBox25->setVisible(p.extraInfo);
    Edit17->clear();
    RxSpinEdit6->showValue(0);
    RxSpinEdit7->showValue(0);
    if (p.transport) ComboBox35Change();
    syncLabels();
}

void TMainForm::ComboBox16Click() {
    ShowTypeParams();
}

void TMainForm::ComboBox35Change() {
    const bool udp = ComboBox35->currentIndex() > 0;
    Edit16->setVisible(udp);
    RxSpinEdit5->setVisible(udp);
    ComboBox3->setVisible(!udp);
    Label4->setVisible(!udp);
    if (udp && RxSpinEdit5->value() == 0) RxSpinEdit5->showValue(4001);
    syncLabels();
}

PanelValues TMainForm::readPanel() const {
    PanelValues v;
    v.position = ComboBox16->currentIndex();
    v.name = u(Edit1->text());
    v.first = ComboBox1->count() ? ComboBox1->currentIndex() : -1;
    v.second = ComboBox2->count() ? ComboBox2->currentIndex() : -1;
    v.third = ComboBox3->count() ? ComboBox3->currentIndex() : -1;
    v.connected = ComboBox28->currentIndex();
    v.address = u(Edit14->text());
    v.login = u(Edit12->text());
    v.password = u(Edit13->text());
    v.secondAddress = u(Edit16->text());
    v.udp = ComboBox35->currentIndex() > 0;
    v.port = RxSpinEdit5->value();
    v.pindarCode = RxSpinEdit4->value();
    v.description = u(Edit17->text());
    v.lat = RxSpinEdit6->value();
    v.lon = RxSpinEdit7->value();
    v.cameraNumber = CSpinEdit4->value();
    v.winLeft = WinLeft->value();
    v.winTop = WinTop->value();
    v.winRight = WinRight->value();
    v.winBottom = WinBottom->value();
    return v;
}

void TMainForm::rebuildTree() {
    filling_ = true;
    ObjTree->clear();
    QTreeWidgetItem* current = nullptr;
    std::function<void(TreeNode*, QTreeWidgetItem*)> add = [&](TreeNode* n, QTreeWidgetItem* parent) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ObjTree);
        item->setText(0, q(n->obj.rec.Name));
        item->setIcon(0, treeIcon(n->picture));
        item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(n)));
        if (n == doc_.tree.selected()) current = item;
        for (auto& c : n->children)
            add(c.get(), item);
    };
    add(doc_.tree.root(), nullptr);
    ObjTree->expandAll();
    if (current) {
        ObjTree->setCurrentItem(current);
        ObjTree->scrollToItem(current);
    }
    filling_ = false;
}

void TMainForm::selectNode(TreeNode* node) {
    doc_.tree.select(node);
    rebuildTree();
    activateWindow();
    ObjTree->setFocus();
    ObjTreeClick();
}

void TMainForm::ObjTreeClick() {
    if (QTreeWidgetItem* item = ObjTree->currentItem())
        doc_.tree.select(reinterpret_cast<TreeNode*>(item->data(0, Qt::UserRole).value<quintptr>()));
    showSelected(true);
}

void TMainForm::showSelected(bool reportToPlan) {
    TreeNode* n = doc_.tree.selected();
    if (!n) return;
    GroupBox25->hide();
    const int tabloPort = doc_.cfg.integer("TABLO", "Port");
    const ObjectDescription d = reportToPlan
                                    ? ReportSelection(CfgMap, n->obj, Edition, panelTexts_, tabloPort, ulmenM())
                                    : DescribeObject(n->obj.rec, Edition, panelTexts_, tabloPort);
    StaticText1->setText(q(d.text));
    if (n->obj.rec.Type == 32) {
        GroupBox27->show();
        WinLeft->showValue(n->obj.rec.Num2);
        WinTop->showValue(n->obj.rec.Num3);
        WinRight->showValue(n->obj.rec.X);
        WinBottom->showValue(n->obj.rec.Y);
    }
    if (d.integration) {
        Edit17->setText(q(n->obj.rec.Description));
        RxSpinEdit6->showValue(n->obj.rec.Lat);
        RxSpinEdit7->showValue(n->obj.rec.Lon);
        GroupBox25->show();
    }
}

void TMainForm::CfgTimerTimer() {
    // The cursor fields of the DevLine camera window, seen only while that group is shown.
    if (!GroupBox27->isHidden()) {
        const QPoint at = QCursor::pos();
        Edit19->setText(QString::number(at.x()));
        Edit20->setText(QString::number(at.y()));
    }
    if (!CfgMap || !PlanMap) return;
    CfgTimerStep(*CfgMap, *PlanMap, ulmenM(), [this](const areas::IconAddress& a, bool moved, int x, int y) {
        TreeNode* n = doc_.tree.find([&](const TreeNode& t) {
            const auto& r = t.obj.rec;
            return r.Type == a.type && r.Num1 == a.num1 && r.Num2 == a.num2 && r.Num3 == a.num3;
        });
        if (!n) return;
        selectNode(n);
        if (moved) {
            n->obj.rec.X = x;
            n->obj.rec.Y = y;
        }
    });
}

void TMainForm::ComboBox29Change() {
    const int mode = ComboBox29->currentIndex();
    Edit3->setVisible(mode == kPlanModePlan);
    syncLabels();
    ctx_.planInUse = mode == kPlanModePlan;
    doc_.cfg.setInteger("PARAMS", "PlanType", mode);
    if (mode == kPlanModeView)
        ShowPrompt(
            "Для работы в этом режиме необходимо включить и настроить параметры группы \"Интеграция с "
            "внешним ПО\"!",
            "Предупреждение", PromptIcon::Information);
    if (mode != kPlanModePlan) {
        if (CfgMap) areas::storeFlag(CfgMap->Mode, 0);
        return;
    }
    // The plan window exists while its instance lock is held.
    if (!MutexFree(kWardmapInstance)) return;
    if (CfgMap) areas::storeFlag(CfgMap->Mode, 1);
    const std::string exe = u(QCoreApplication::applicationDirPath()) + "/wardmap";
    GetProcessLauncher().startDetached(exe, {}, ProgramFolder());
}

void TMainForm::planPicture(bool open) {
    std::string path;
    if (open) {
        path = u(QFileDialog::getOpenFileName(this, q(OpenPictureDialog2Title_), q(ProgramFolder()),
                                              QStringLiteral("*.jpg")));
        if (path.empty() || !std::filesystem::exists(path)) return;
    }
    Edit3->setText(q(path));
    doc_.cfg.value("PARAMS", "PlanPath") = path;
    if (CfgMap) {
        areas::beginTextWrite(*CfgMap);
        areas::writeText(CfgMap->PlanPath, path);
        areas::endTextWrite(*CfgMap);
    }
}

void TMainForm::FileNewItemClick() {
    StatusPanel0->clear();
    NewDocument(doc_, ProgramFolder(), rootCaption_);
    rebuildTree();
    ObjTreeClick();
    ComboBox29->setCurrentIndex(kPlanModeOff);
    ComboBox29Change();
    Edit3->clear();
    if (CfgMap) {
        areas::beginTextWrite(*CfgMap);
        areas::writeText(CfgMap->PlanPath, "");
        areas::endTextWrite(*CfgMap);
        areas::storeCode(CfgMap->ReloadCounter, 1);
    }
    ulmenLoaded_ = LoadedUlmen(doc_);
    showSettings();
    ComboBox20->setCurrentIndex(0);
    ComboBox20Change();
    ComboBox15Change();
    ComboBox26->setCurrentIndex(1);
    ComboBox26Change();
    fillOperatorGrid();
    ShowTypeParams();
    cleanImage_ = currentImage();
}

std::string TMainForm::currentImage() {
    storeSettings();
    return DocumentImage(doc_);
}

// Nothing an installer typed is lost to a misclick: Open asks before it replaces unsaved changes.
bool TMainForm::mayReplaceDocument(const std::string& path) {
    NumberField::commitFocused();
    if (currentImage() == cleanImage_) return true;
    return ShowPrompt(UnsavedChangesQuestion(path), texts_.WarningMsg, PromptIcon::Question, kButtonsYesNo,
                      PromptButton::No) == PromptButton::Yes;
}

bool TMainForm::FileSaveItemClick() {
    const std::string path = chooseFile ? chooseFile(true, ProgramFolder() + "kavox.ini") : std::string();
    if (path.empty()) return false;
    NumberField::commitFocused();
    storeSettings();
    std::string error;
    if (!SaveDocument(doc_, path, ProgramFolder(), &error)) {
        ShowPrompt(error, texts_.ErrorMsg, PromptIcon::Error);
        return false;
    }
    StatusPanel0->setText(q(path));
    cleanImage_ = currentImage();
    return true;
}

bool TMainForm::FileOpenItemClick() {
    const std::string path = chooseFile ? chooseFile(false, ProgramFolder() + "kavox.ini") : std::string();
    if (path.empty() || !std::filesystem::exists(path)) return false;
    // A file that is refused is known before anything is read: the open document stays as it is.
    IniFile image;
    std::string error, passwordNote;
    ini::ConfigurationFindings findings;
    if (!ReadDocumentFile(path, image, &error, &findings)) {
        ShowPrompt(error, texts_.ErrorMsg, PromptIcon::Error);
        return false;
    }
    if (!mayReplaceDocument(path)) return false;
    FileNewItemClick();
    ctx_.wait(kOpenPauseMs);
    LoadDocument(doc_, image, path, ProgramFolder(), rootCaption_, ProgramFolder(), &passwordNote);
    // The fields show only values they allow, and Save writes what they show: a stored value
    // outside a field's limits is changed here, and the installer is told once.
    const std::string limitsNote = ChangedValuesNote(KeepWithinFieldLimits(doc_, image));
    StatusPanel0->setText(q(path));
    const std::string planPath = doc_.cfg.value("PARAMS", "PlanPath");
    Edit3->setText(q(planPath));
    const int mode = doc_.cfg.integer("PARAMS", "PlanType");
    ulmenLoaded_ = LoadedUlmen(doc_);
    showSettings();
    ComboBox20->setCurrentIndex(doc_.cfg.integer("ULMEN", "Version") == 2 ? 0 : 1);
    ComboBox20Change();
    ComboBox15Change();
    // The stored bridge device is the list's only entry, also when it is empty.
    ComboBox19->clear();
    ComboBox19->addItem(q(doc_.cfg.value("LOMARMULMEN", "SerNum")));
    ComboBox19->setCurrentIndex(0);
    if (Edition == kEditionLomarMTv && doc_.cfg.integer("PORT", "Use") == 1) {
        quietly(ComboBox15, [](QComboBox* b) { b->setCurrentIndex(3); });
        doc_.cfg.setInteger("LOMARMTV", "Use", 3);
    }
    if (CfgMap) {
        areas::beginTextWrite(*CfgMap);
        areas::writeText(CfgMap->PlanPath, planPath);
        areas::endTextWrite(*CfgMap);
    }
    ComboBox29->setCurrentIndex(mode);
    ctx_.planInUse = mode == kPlanModePlan;
    Edit3->setVisible(mode == kPlanModePlan);
    syncLabels();
    if (mode != kPlanModePlan) {
        if (CfgMap) areas::storeFlag(CfgMap->Mode, 0);
    } else if (MutexFree(kWardmapInstance)) {
        if (CfgMap) areas::storeFlag(CfgMap->Mode, 1);
        GetProcessLauncher().startDetached(u(QCoreApplication::applicationDirPath()) + "/wardmap", {}, ProgramFolder());
    }
    ComboBox26->setCurrentIndex(doc_.cfg.integer("OPERATORS", "Use") == 1 ? 0 : 1);
    fillOperatorGrid();
    ComboBox26Change();
    ShowTypeParams();
    rebuildTree();
    ObjTree->collapseAll();
    ObjTreeClick();
    ctx_.wait(kOpenPauseMs);
    if (CfgMap) areas::storeCode(CfgMap->ReloadCounter, 2);
    cleanImage_ = currentImage();
    if (!limitsNote.empty()) ShowPrompt(limitsNote, texts_.WarningMsg, PromptIcon::Warning);
    if (const std::string note = FindingsNote(findings, path); !note.empty())
        ShowPrompt(note, texts_.WarningMsg, PromptIcon::Warning);
    if (!passwordNote.empty()) ShowPrompt(passwordNote, texts_.WarningMsg, PromptIcon::Warning);
    return true;
}

void TMainForm::ComboBox26Change() {
    const bool with = ComboBox26->currentIndex() == 0;
    doc_.cfg.setInteger("OPERATORS", "Use", with ? 1 : 0);
    doc_.cfg.operators.Enabled = with;
    // Without operators the grid looks like a button face, shows no selection and takes no
    // input, and its three buttons are off.
    QPalette palette = AdvStringGrid1->palette();
    palette.setColor(QPalette::Base, with ? AdvStringGrid1->style()->standardPalette().color(QPalette::Base)
                                          : palette.color(QPalette::Button));
    AdvStringGrid1->setPalette(palette);
    AdvStringGrid1->setSelectionMode(with ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    if (!with) AdvStringGrid1->clearSelection();
    AdvStringGrid1->setEnabled(with);
    for (QPushButton* b : {Button4, Button5, Button6})
        b->setEnabled(with);
}

void TMainForm::fillOperatorGrid() {
    const auto& list = doc_.cfg.operators;
    AdvStringGrid1->clearContents();
    AdvStringGrid1->setRowCount(std::max(1, list.Count));
    // The number column is centred, the other cells are left-aligned, all vertically centred.
    auto cell = [&](int row, int col, const std::string& text) {
        auto* item = new QTableWidgetItem(text == operators::kNullText ? QString() : q(text));
        item->setTextAlignment(Qt::AlignVCenter | (col == 0 ? Qt::AlignHCenter : Qt::AlignLeft));
        AdvStringGrid1->setItem(row, col, item);
    };
    for (int k = 0; k < list.Count; ++k) {
        const auto& e = list.Operators[static_cast<std::size_t>(k)];
        cell(k, 0, std::to_string(k + 1));
        cell(k, 1, e.FN);
        cell(k, 2, e.N1);
        cell(k, 3, e.N2);
        cell(k, 4, e.PW.empty() && e.PWKept.empty() ? "-" : "+");
    }
}

void TMainForm::OperatorButtonClick(OperatorDlgMode mode) {
    const int current = AdvStringGrid1->currentRow();
    if (mode != OperatorDlgMode::Add && doc_.cfg.operators.Count == 0) {
        ShowPrompt(MsgStr7_, texts_.ErrorMsg, PromptIcon::Error);
        return;
    }
    const QString caption = mode == OperatorDlgMode::Add    ? Button4->text()
                            : mode == OperatorDlgMode::Edit ? Button5->text()
                                                            : Button6->text();
    TOperatorDlg dlg(this, caption, mode, doc_.cfg.operators, current < 0 ? 0 : current, operatorTexts_);
    if (operatorDialog)
        operatorDialog(dlg);
    else
        dlg.exec();
    fillOperatorGrid();
}

void TMainForm::Button7Click() {
    TreeNode* n = doc_.tree.selected();
    if (!n) return;
    n->obj.rec.Lat = RxSpinEdit6->value();
    n->obj.rec.Lon = RxSpinEdit7->value();
    n->obj.rec.Description = u(Edit17->text());
}

void TMainForm::Button9Click() {
    ApplyCameraWindow(doc_.tree, WinLeft->value(), WinTop->value(), WinRight->value(), WinBottom->value());
}

void TMainForm::BitBtn1Click() {
    ctx_.ulmenM = ulmenM();
    if (editor_.add(readPanel())) rebuildTree();
}

void TMainForm::BitBtn2Click() {
    ObjTree->setUpdatesEnabled(false);
    editor_.remove();
    ObjTree->setUpdatesEnabled(true);
    rebuildTree();
    // The panel describes the node selected now. The plan hears of the removal only: a selection
    // report would replace it in the mailbox before the plan has read it.
    showSelected(false);
}

void TMainForm::BitBtn3Click() {
    editor_.find(readPanel());
}

void TMainForm::BitBtn4Click() {
    editor_.up();
    rebuildTree();
}

void TMainForm::BitBtn5Click() {
    editor_.down();
    rebuildTree();
}

void TMainForm::BitBtn10Click() {
    editor_.rename(readPanel());
    rebuildTree();
}

namespace {

// The mark drawn beside the six flag items while the record's flag is set.
QIcon menuMark() {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0, 110, 0), 2.5));
    g.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    return QIcon(p);
}

bool drawnItem(MenuItem i) {
    return i == MenuItem::Dk || i == MenuItem::Tordal || i == MenuItem::Hodan11 || i == MenuItem::Hodan12 ||
           i == MenuItem::Hodan21 || i == MenuItem::Hodan22;
}

}  // namespace

void TMainForm::buildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (int i = 0; i < kMenuItemCount; ++i) {
        const auto item = static_cast<MenuItem>(i);
        QAction* a = nullptr;
        if (item == MenuItem::Separator) {
            a = PopupMenu1->addSeparator();
        } else if (item == MenuItem::AutoOff) {
            QMenu* sub = PopupMenu1->addMenu(q(MenuCaption(item, menuTexts_)));
            a = sub->menuAction();
            for (int code = 0; code < kAutoOffCodeCount; ++code) {
                QAction* c = sub->addAction(q(RelayAutoOffCaptions()[static_cast<std::size_t>(code)]));
                c->setCheckable(true);
                connect(c, &QAction::triggered, this, [this, code] { autoOffClick(code); });
                autoOffActions_[static_cast<std::size_t>(code)] = c;
            }
        } else {
            a = PopupMenu1->addAction(q(MenuCaption(item, menuTexts_)));
            connect(a, &QAction::triggered, this, [this, item] { menuItemClick(item); });
            // Flag items whose tick the menu shows; the drawn ones show the mark instead.
            a->setCheckable(item == MenuItem::Metka || item == MenuItem::AlarmMsgOn || item == MenuItem::ConnectBlock);
        }
        if (item == MenuItem::IconVisible) a->setToolTip(QStringLiteral("Настройка иконок событий"));
        a->setVisible(false);
        menuActions_[static_cast<std::size_t>(i)] = a;
    }
    PopupMenu1->setToolTipsVisible(true);
}

void TMainForm::applyMenuState() {
    TreeNode* n = doc_.tree.selected();
    static const QIcon mark = menuMark();
    for (int i = 0; i < kMenuItemCount; ++i) {
        const auto item = static_cast<MenuItem>(i);
        QAction* a = menuActions_[static_cast<std::size_t>(i)];
        const MenuEntry& e = menuState_.items[static_cast<std::size_t>(i)];
        a->setVisible(e.visible);
        if (a->isCheckable()) a->setChecked(e.checked);
        if (drawnItem(item)) a->setIcon(n && MenuMarkShown(item, n->obj.rec) ? mark : QIcon());
    }
    menuActions_[static_cast<std::size_t>(MenuItem::Metka)]->setText(q(menuState_.metkaCaption));
    for (int code = 0; code < kAutoOffCodeCount; ++code) {
        QAction* a = autoOffActions_[static_cast<std::size_t>(code)];
        const MenuEntry& e = menuState_.autoOff[static_cast<std::size_t>(code)];
        const std::string& caption = menuState_.autoOffCaptions[static_cast<std::size_t>(code)];
        if (!caption.empty()) a->setText(q(caption));
        a->setVisible(e.visible);
        a->setChecked(e.checked);
    }
}

void TMainForm::PopupMenu1Popup() {
    if (!PopupMenu1) buildPopupMenu();
    ObjTreeClick();
    TreeNode* n = doc_.tree.selected();
    if (!n) return;
    OpenObjectMenu(menuState_, n->obj.rec, n == doc_.tree.root(), Edition);
    applyMenuState();
}

void TMainForm::menuItemClick(MenuItem item) {
    TreeNode* n = doc_.tree.selected();
    if (!n) return;
    switch (item) {
        case MenuItem::ExpandTree:
            ObjTree->expandAll();
            return;
        case MenuItem::CollapseTree:
            ObjTree->collapseAll();
            return;
        case MenuItem::IconVisible:
            if (iconDialog) {
                iconDialog(n->obj.rec);
            } else {
                TIconDlg dlg(n->obj.rec, this);
                dlg.fileDialogTitle = q(OpenPictureDialog1Title_);
                dlg.exec();
            }
            ObjTreeClick();
            return;
        case MenuItem::ResetIcon:
            // wardmap moves the icon to (20, 20); the record keeps its position.
            if (CfgMap) WriteIconReport(*CfgMap, areas::kCmdMoveIcon, n->obj, ulmenM());
            return;
        default:
            break;
    }
    if (ChooseMenuFlag(menuState_, doc_.tree, *n, item)) ObjTreeClick();
    applyMenuState();
}

void TMainForm::autoOffClick(int code) {
    if (TreeNode* n = doc_.tree.selected()) ChooseAutoOff(menuState_, doc_.tree, *n, code);
    applyMenuState();
}

void TMainForm::LyrneImportItemClick() {
    std::string path;
    if (chooseLyrneFile) {
        path = chooseLyrneFile();
    } else {
        path =
            QFileDialog::getOpenFileName(this, q(OpenDialog1Title_), q(ProgramFolder()),
                                         QStringLiteral("lyrne cfg files (*.lgp)"))
                .toStdString();
    }
    std::string bytes;
    if (path.empty() || !std::filesystem::is_regular_file(path) || !readFile(path, bytes)) return;
    const std::vector<std::string> lines = LyrneLines(bytes);
    if (lines.empty()) return;
    // The old tree is dropped before any line is read.
    doc_.tree.reset(rootCaption_);
    for (ini::ObjectRecord& r : ParseLyrnePoints(lines)) {
        SetupObject o;
        o.rec = std::move(r);
        doc_.tree.addChild(doc_.tree.root(), std::move(o), 7);
    }
    doc_.tree.select(doc_.tree.root());
    rebuildTree();
    ObjTreeClick();
}

namespace {

void showKeyResult(const AdminKeyResult& r) {
    if (!r.message.empty()) ShowPrompt(r.message, r.caption, r.error ? PromptIcon::Error : PromptIcon::Information);
}

}  // namespace

void TMainForm::BitBtn8Click() {
    Edit4->clear();
    Edit5->clear();
    showKeyResult(CreateAdminKey(ComboBox9->currentText().toStdString(), ProgramFolder(), GetClock().now()));
}

void TMainForm::BitBtn9Click() {
    Edit4->clear();
    Edit5->clear();
    const AdminKeyResult r = CheckAdminKey(ComboBox9->currentText().toStdString(), ProgramFolder());
    showKeyResult(r);
    if (!r.error) {
        Edit4->setText(q(r.version));
        Edit5->setText(q(r.created));
    }
}

// ---- Settings of the complex ------------------------------------------------------------------

namespace {

// A port list: entry 0 (no port) with its own text, then COM1 up to the last port its key takes.
QComboBox* portCombo(QWidget* parent, const char* offText, int lastPort = kPortListEntries - 1) {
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
    auto* b = new QPushButton(QStringLiteral("Определить"), parent);
    b->setToolTip(QStringLiteral("Имя этого компьютера"));
    connect(b, &QPushButton::clicked, this, [this, field] { HostNameClick(field); });
    return b;
}

QWidget* TMainForm::buildPortsPage() {
    auto* page = new QWidget(SettingsPages);
    auto* lay = new QGridLayout(page);

    KavoGroupBox = new QGroupBox(QStringLiteral("Настройка COM-порта"), page);
    auto* kg = new QGridLayout(KavoGroupBox);
    ComboBox4 = portCombo(KavoGroupBox, "ВЫКЛ");
    ComboBox18 = new QComboBox(KavoGroupBox);
    for (int baud : kKavoSpeeds)
        ComboBox18->addItem(QString::number(baud));
    CSpinEdit5 = new NumberField(KavoGroupBox, kKavoIntervalRule);
    ComboBox6 = new QComboBox(KavoGroupBox);
    ComboBox6->addItems({QStringLiteral("ВЫКЛ"), QStringLiteral("1 час"), QStringLiteral("2 часа"),
                         QStringLiteral("3 часа"), QStringLiteral("4 часа")});
    CSpinEdit18 = numberField(KavoGroupBox, "Kavo", "BrisaDirectionInterval");
    // The voltage levels are kept but not offered: the fields stay hidden.
    RxSpinEdit1 = fraction(KavoGroupBox, 0.0, 5.0, 2);
    RxSpinEdit2 = fraction(KavoGroupBox, 0.0, 5.0, 2);
    auto* ulLabel = new QLabel(QStringLiteral("Нижний уровень, В"), KavoGroupBox);
    auto* uhLabel = new QLabel(QStringLiteral("Верхний уровень, В"), KavoGroupBox);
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
    connect(ComboBox4, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox4Change(); });
    connect(ComboBox18, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox18Change(); });
    connect(CSpinEdit5, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int) { CSpinEdit5Change(); });

    auto* side = new QVBoxLayout;
    auto subsystem = [&](QGroupBox*& group, QComboBox*& box, const char* caption, const char* offText, PortList list,
                         const char* groupName, const char* labelName) {
        group = named(new QGroupBox(QString::fromUtf8(caption), page), groupName);
        auto* g = new QGridLayout(group);
        box = portCombo(group, offText, LastPortOfList(list));
        g->addWidget(named(new QLabel(QStringLiteral("Порт"), group), labelName), 0, 0);
        g->addWidget(box, 0, 1);
        g->setColumnStretch(1, 1);
        side->addWidget(group);
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, list](int) { PortListChange(list); });
    };
    subsystem(LomarGroupBox, ComboBox7, "Lomar (аналог.)", "Выкл", PortList::Lomar, "GroupBox6", "Label17");
    subsystem(VoskelGroupBox, ComboBox10, "Voskel", "ВЫКЛ", PortList::Voskel, "VoskelGroupBox", "VoskelPortLabel");
    subsystem(AdamGroupBox, ComboBox12, "У-ва релейных вых.", "ВЫКЛ", PortList::Adam, "AdamGroupBox",
              "AdamPortLabel");
    CSpinEdit6 = numberField(AdamGroupBox, "ADAM4068", "Interval");
    auto* ag = static_cast<QGridLayout*>(AdamGroupBox->layout());
    ag->addWidget(new QLabel(QStringLiteral("Интервал опроса, мс"), AdamGroupBox), 1, 0);
    ag->addWidget(CSpinEdit6, 1, 1);
    side->addStretch(1);
    lay->addLayout(side, 0, 1);
    lay->setRowStretch(1, 1);
    return page;
}

QWidget* TMainForm::buildUlmenPage() {
    auto* page = new QWidget(SettingsPages);
    auto* lay = new QVBoxLayout(page);

    UlmenGroupBox = named(new QGroupBox(QStringLiteral("Подсистема Ulmen"), page), "GroupBox10");
    auto* ug = new QGridLayout(UlmenGroupBox);
    ComboBox20 = new QComboBox(UlmenGroupBox);
    ComboBox20->addItems({QStringLiteral("Ulmen-М"), QStringLiteral("Ulmen")});
    ComboBox33 = new QComboBox(UlmenGroupBox);
    ComboBox33->addItems({QStringLiteral("ВЫКЛ"), QStringLiteral("ВКЛ")});
    ug->addWidget(new QLabel(QStringLiteral("Версия"), UlmenGroupBox), 0, 0);
    ug->addWidget(ComboBox20, 0, 1);
    ug->addWidget(new QLabel(QStringLiteral("АвтоДК"), UlmenGroupBox), 0, 2);
    ug->addWidget(ComboBox33, 0, 3);
    QComboBox** ports[4] = {&ComboBox14, &ComboBox5, &ComboBox21, &ComboBox22};
    // Form names of each channel's group, port, interval and request-count labels.
    const char* names[4][4] = {{"GroupBox20", "Label49", "Label53", "Label54"},
                               {"GroupBox21", "Label16", "Label44", "Label45"},
                               {"GroupBox22", "Label55", "Label56", "Label57"},
                               {"GroupBox23", "Label58", "Label59", "Label60"}};
    for (int c = 0; c < 4; ++c) {
        const auto k = static_cast<std::size_t>(c);
        auto* g = named(new QGroupBox(QStringLiteral("Канал %1").arg(c + 1), UlmenGroupBox), names[c][0]);
        auto* gl = new QGridLayout(g);
        *ports[c] = portCombo(g, "Выкл", LastPortOfList(static_cast<PortList>(c)));
        const std::string n = std::to_string(c + 1);
        ChannelInterval[k] = new NumberField(g, FieldRuleOfKey("ULMEN", "UlmenM_Interval" + n));
        ChannelRequests[k] = new NumberField(g, FieldRuleOfKey("ULMEN", "UlmenM_MaxErrCnt" + n));
        gl->addWidget(named(new QLabel(QStringLiteral("Порт"), g), names[c][1]), 0, 0);
        gl->addWidget(*ports[c], 0, 1);
        auto* intervalLabel = named(new QLabel(QStringLiteral("Интервал опроса, мс"), g), names[c][2]);
        auto* requestsLabel = named(new QLabel(QStringLiteral("Число запросов"), g), names[c][3]);
        intervalLabel->setBuddy(ChannelInterval[k]);
        requestsLabel->setBuddy(ChannelRequests[k]);
        gl->addWidget(intervalLabel, 1, 0);
        gl->addWidget(ChannelInterval[k], 1, 1);
        gl->addWidget(requestsLabel, 2, 0);
        gl->addWidget(ChannelRequests[k], 2, 1);
        ChannelGroupBox[k] = g;
        ug->addWidget(g, 1 + c / 2, (c % 2) * 2, 1, 2);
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
    ug->addWidget(GroupBox11, 3, 0, 1, 4);
    connect(ComboBox24, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { PortListChange(PortList::Tablo); });
    lay->addWidget(UlmenGroupBox);

    FixGroupBox =
        named(new QGroupBox(QStringLiteral("Фиксация новых событий (только для Ulmen)"), page), "GroupBox1");
    auto* fg = new QHBoxLayout(FixGroupBox);
    RadioButton1 = named(new QRadioButton(QStringLiteral("Всегда"), FixGroupBox), "RadioButton1");
    RadioButton2 =
        named(new QRadioButton(QStringLiteral("Только после \"Сброса тревог\""), FixGroupBox), "RadioButton2");
    fg->addWidget(RadioButton1);
    fg->addWidget(RadioButton2, 1);
    lay->addWidget(FixGroupBox);

    BridgeGroupBox = new QGroupBox(QStringLiteral("Lomar-M-Ulmen"), page);
    auto* bg = new QGridLayout(BridgeGroupBox);
    ComboBox19 = new QComboBox(BridgeGroupBox);
    ComboBox19->setMinimumWidth(160);
    Button2 = new QPushButton(QStringLiteral("Поиск"), BridgeGroupBox);
    ComboBox25 = new QComboBox(BridgeGroupBox);
    for (const char* rate : {"2 500 000", "1 666 666", "1 250 000", "1 000 000", "833 333", "714 285", "625 000",
                             "500 000"})
        ComboBox25->addItem(QString::fromUtf8(rate));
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

QWidget* TMainForm::buildLinksPage() {
    auto* page = new QWidget(SettingsPages);
    auto* lay = new QVBoxLayout(page);

    VideoGroupBox = named(new QGroupBox(QStringLiteral("Lomar, Lomar-М-ТВ"), page), "GroupBox13");
    auto* vg = new QGridLayout(VideoGroupBox);
    ComboBox15 = new QComboBox(VideoGroupBox);
    ComboBox15->addItems({QStringLiteral("Выкл"), QStringLiteral("Lomar-М-ТВ"), QStringLiteral("Lomar")});
    Edit7 = new QLineEdit(VideoGroupBox);
    BitBtn11 = named(hostNameButton(VideoGroupBox, Edit7), "BitBtn11");
    CSpinEdit1 = numberField(VideoGroupBox, "LOMARMTV", "Port");
    CSpinEdit3 = numberField(VideoGroupBox, "LOMARMTV", "Port2");
    CSpinEdit9 = numberField(VideoGroupBox, "LOMARMTV", "KeepAliveInterval");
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
    Edit11->setEchoMode(QLineEdit::Password);
    Edit9 = new QLineEdit(MySqlGroupBox);
    Edit9->setReadOnly(true);
    Button1 = named(new QPushButton(QStringLiteral("Подключиться"), MySqlGroupBox), "Button1");
    Label15 = named(new QLabel(QStringLiteral("Режим клиента"), MySqlGroupBox), "Label15");
    ComboBox11 = new QComboBox(MySqlGroupBox);
    ComboBox11->addItems({QStringLiteral("Без управления"), QStringLiteral("С управлением")});
    CheckBox2 = named(new QCheckBox(QStringLiteral("Обязательный ввод причины"), MySqlGroupBox), "CheckBox2");
    CheckBox3 = named(new QCheckBox(QStringLiteral("Обязательный ввод принятых мер"), MySqlGroupBox), "CheckBox3");
    CheckBox4 = new QCheckBox(QStringLiteral("Автоматическое начало смены в"), MySqlGroupBox);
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

    getDeviceId = [](int index, unsigned char* buffer) { return GetDeviceID(index, buffer); };
    browseFolder = [this]() -> std::optional<std::string> {
        QFileDialog dlg(this, QStringLiteral("Выбрать каталог"), Edit2->text());
        dlg.setFileMode(QFileDialog::Directory);
        // An edit box for the path, no button for new folders.
        dlg.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return u(dlg.selectedFiles().front());
    };
    chooseViewerFile = [this](const std::string& folder, const std::string& fileName) {
        QFileDialog dlg(this, QString(), q(folder), QStringLiteral("observer.exe (observer.exe)"));
        dlg.selectFile(q(fileName));
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setDefaultSuffix(QStringLiteral("exe"));
        dlg.setHistory({});
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::string();
        return u(dlg.selectedFiles().front());
    };
    return page;
}

QComboBox* TMainForm::portList(PortList list) const {
    switch (list) {
        case PortList::Ulmen1:
            return ComboBox14;
        case PortList::Ulmen2:
            return ComboBox5;
        case PortList::Ulmen3:
            return ComboBox21;
        case PortList::Ulmen4:
            return ComboBox22;
        case PortList::Lomar:
            return ComboBox7;
        case PortList::Voskel:
            return ComboBox10;
        case PortList::Adam:
            return ComboBox12;
        case PortList::Tablo:
            return ComboBox24;
    }
    return nullptr;
}

namespace {

void showSettingsMessage(const SettingsMessage& m) {
    if (m.shown()) ShowPrompt(m.text, m.caption, PromptIcon::Error);
}

}  // namespace

void TMainForm::PortListChange(PortList list) {
    QComboBox* box = portList(list);
    SettingsMessage msg;
    const int shown = ChooseSubsystemPort(doc_, list, box->currentIndex(), settingsTexts_, &msg);
    quietly(box, [&](QComboBox* b) { b->setCurrentIndex(shown); });
    showSettingsMessage(msg);
    rebuildTree();
}

void TMainForm::ComboBox4Change() {
    SettingsMessage msg;
    const KavoPortView v = ChooseKavoPort(doc_, ComboBox4->currentIndex(), settingsTexts_, &msg);
    quietly(ComboBox4, [&](QComboBox* b) { b->setCurrentIndex(v.entry); });
    if (v.entry > 0) {
        quietly(ComboBox18, [&](QComboBox* b) { b->setCurrentIndex(v.speedEntry); });
        CSpinEdit5->showValue(v.interval);
    }
    showSettingsMessage(msg);
}

void TMainForm::ComboBox18Change() {
    SettingsMessage msg;
    SetKavoSpeed(doc_, ComboBox4->currentIndex(), ComboBox18->currentIndex(), &msg);
    showSettingsMessage(msg);
}

void TMainForm::CSpinEdit5Change() {
    SettingsMessage msg;
    const int port = ComboBox4->currentIndex();
    const std::string typed = u(CSpinEdit5->text());
    // The field allows 5000, the line takes at most 4999: the stored interval stays, visibly.
    if (!SetKavoInterval(doc_, port, typed, &msg) && !msg.shown()) {
        const int kept = doc_.cfg.kavoPortInterval[static_cast<std::size_t>(port - 1)];
        CSpinEdit5->refuse(kept, q("Введено " + typed + ", интервал опроса линии от 1 до 4999 мс; оставлено " +
                                   std::to_string(kept)));
    }
    showSettingsMessage(msg);
}

void TMainForm::ComboBox20Change() {
    const UlmenView v = ChangeUlmenVersion(doc_, ComboBox20->currentIndex() == 0 ? 0 : 1, ulmenLoaded_, settingsTexts_);
    ctx_.ulmenM = v.version == 2;
    ChannelGroupBox[0]->setTitle(q(v.channel1Caption));
    quietly(ComboBox14, [&](QComboBox* b) { b->setCurrentIndex(v.ports[0]); });
    for (std::size_t c = 0; c < 4; ++c) {
        if (c > 0) ChannelGroupBox[c]->setVisible(v.channelsShown);
        ChannelInterval[c]->setVisible(v.channelsShown);
        ChannelRequests[c]->setVisible(v.channelsShown);
        if (!v.channelsShown) continue;
        quietly(portList(static_cast<PortList>(c)), [&](QComboBox* b) { b->setCurrentIndex(v.ports[c]); });
        ChannelInterval[c]->showValue(v.intervals[c]);
        ChannelRequests[c]->showValue(v.requestCounts[c]);
    }
    // The labels of the interval and request fields follow their fields.
    for (QGroupBox* g : ChannelGroupBox)
        for (QLabel* l : g->findChildren<QLabel*>())
            if (l->buddy() != nullptr) l->setVisible(v.channelsShown);
    ShowTypeParams();
}

void TMainForm::ComboBox15Change() {
    SettingsMessage msg;
    const int shown =
        ChangeVideoMode(doc_, ComboBox15->currentIndex(), Edition, ProgramFolder(), ctx_.devices, settingsTexts_, &msg);
    quietly(ComboBox15, [&](QComboBox* b) { b->setCurrentIndex(shown); });
    showSettingsMessage(msg);
    rebuildTree();
    ShowTypeParams();
}

void TMainForm::Button2Click() {
    ComboBox19->setEnabled(false);
    ComboBox19->clear();
    const std::vector<std::string> found = SearchBridges(getDeviceId);
    for (const std::string& id : found)
        ComboBox19->addItem(q(id));
    if (!found.empty()) {
        ComboBox19->setCurrentIndex(0);
        ComboBox19->setEnabled(true);
    }
}

void TMainForm::HostNameClick(QLineEdit* field) {
    const std::optional<std::string> name = LocalHostName();
    if (!name) {
        ShowPrompt(settingsTexts_.InfoStr96, settingsTexts_.ErrorMsg, PromptIcon::Error);
        return;
    }
    field->setText(q(*name));
}

bool TMainForm::pindarOn() const {
    return ComboBox17 && ComboBox17->currentIndex() == 1;
}

void TMainForm::ComboBox17Change() {
    const bool shown = pindarOn() && ComboBox16->currentIndex() == 1;
    RxSpinEdit4->setVisible(shown);
    RxSpinEdit5->setVisible(shown);
    syncLabels();
}

void TMainForm::Button1Click() {
    db::MySqlParams server;
    server.host = u(Edit6->text());
    CSpinEdit11->commit();
    server.port = static_cast<unsigned>(CSpinEdit11->documentValue());
    server.user = u(Edit10->text());
    server.password = u(Edit11->text());
    TMySQLDlg dlg(server, Edition, this, dbTexts_);
    if (mysqlDialog)
        mysqlDialog(dlg);
    else
        dlg.exec();
    if (!dlg.chosenDatabase.empty()) {
        Edit9->setText(q(dlg.chosenDatabase));
        doc_.cfg.value("MYSQL", "DbName") = dlg.chosenDatabase;
    }
}

void TMainForm::Button3Click() {
    const std::optional<std::string> path = browseFolder ? browseFolder() : std::nullopt;
    if (!path) return;
    if (!std::filesystem::is_directory(*path)) {
        ShowPrompt(settingsTexts_.InfoStr99, settingsTexts_.ErrorMsg, PromptIcon::Error);
        return;
    }
    Edit2->setText(q(*path));
    doc_.cfg.value("BACKUP", "BackupPath") = *path;
}

void TMainForm::Button8Click() {
    // The viewer's path may be a Windows-style one ("c:\...\observer.exe"): its folder is what
    // stands before the last separator of either kind. A folder that is not there opens the
    // dialog in the program folder; the name field gets the file name alone.
    const std::string current = u(Edit18->text());
    const std::size_t cut = current.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? std::string() : current.substr(0, cut);
    const std::string fileName = cut == std::string::npos ? current : current.substr(cut + 1);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) folder = ProgramFolder();
    const std::string path = chooseViewerFile ? chooseViewerFile(folder, fileName) : std::string();
    if (path.empty() || !std::filesystem::is_regular_file(path)) return;
    Edit18->setText(q(path));
    doc_.cfg.value("INTEGRATION", "DevLine") = path;
}

void TMainForm::showSettings() {
    const ini::KavoxIni& c = doc_.cfg;
    quietly(ComboBox4, [](QComboBox* b) { b->setCurrentIndex(0); });
    quietly(ComboBox18, [&](QComboBox* b) { b->setCurrentIndex(KavoSpeedEntry(c.kavoPortSpeed[0])); });
    CSpinEdit5->showValue(50);
    for (PortList l : {PortList::Ulmen1, PortList::Ulmen2, PortList::Ulmen3, PortList::Ulmen4, PortList::Lomar,
                       PortList::Voskel, PortList::Adam, PortList::Tablo})
        quietly(portList(l), [&](QComboBox* b) { b->setCurrentIndex(HeldPort(doc_, l)); });
    for (std::size_t k = 0; k < 4; ++k) {
        ChannelInterval[k]->showValue(ulmenLoaded_.intervals[k]);
        ChannelRequests[k]->showValue(ulmenLoaded_.requestCounts[k]);
    }
    Edit7->setText(q(c.value("LOMARMTV", "Name")));
    Edit15->setText(q(c.value("INTEGRATION", "Host")));
    Edit18->setText(q(c.value("INTEGRATION", "DevLine")));
    quietly(ComboBox17, [&](QComboBox* b) { b->setCurrentIndex(c.integer("PINDAR", "Use") != 0 ? 1 : 0); });
    quietly(ComboBox13, [&](QComboBox* b) { b->setCurrentIndex(c.integer("MYSQL", "Use") != 0 ? 1 : 0); });
    Edit6->setText(q(c.value("MYSQL", "Host")));
    CSpinEdit11->showValue(c.integer("MYSQL", "Port"));
    Edit10->setText(q(c.value("MYSQL", "Login")));
    Edit11->setText(q(c.value("MYSQL", "Password")));
    const bool kept = !c.keptMysqlPassword.empty();
    Edit11->setPlaceholderText(kept ? QStringLiteral("не прочитан") : QString());
    Edit11->setToolTip(kept ? QStringLiteral("Пароль из файла не прочитан: он записан ключом другой установки (kavox.key). "
                                             "Он сохраняется как был, пока не введён новый.")
                            : QString());
    Edit9->setText(q(c.value("MYSQL", "DbName")));
    Edit2->setText(q(c.value("BACKUP", "BackupPath")));
    quietly(ComboBox34, [&](QComboBox* b) { b->setCurrentIndex(c.integer("PARAMS", "AutoStart") == 1 ? 1 : 0); });
    quietly(ComboBox15, [&](QComboBox* b) { b->setCurrentIndex(c.integer("LOMARMTV", "Use")); });
    // The settings without handlers of their own: shown here, stored by Save.
    for (const ListSetting& l : listSettings())
        quietly(l.box, [&](QComboBox* b) { b->setCurrentIndex(std::clamp(c.integer(l.section, l.key), 0, b->count() - 1)); });
    for (const NumberSetting& n : numberSettings())
        n.field->showValue(c.integer(n.section, n.key));
    for (const CheckSetting& k : checkSettings())
        quietly(k.box, [&](QCheckBox* b) { b->setChecked(c.integer(k.section, k.key) != 0); });
    RxSpinEdit1->setValue(c.fractional("Kavo", "Ul"));
    RxSpinEdit2->setValue(c.fractional("Kavo", "Uh"));
    quietly(ComboBox31, [&](QComboBox* b) { b->setCurrentIndex(c.integer("LOMARMTV", "AutoDkPeriod") == 0 ? 0 : 1); });
    fixNewWarning_ = c.integer("ULMEN", "UlmenFixNewWarning");
    (fixNewWarning_ == 1 ? RadioButton2 : RadioButton1)->setChecked(true);
    Edit8->setText(q(c.value("PINDAR", "Host")));
}

std::vector<TMainForm::ListSetting> TMainForm::listSettings() const {
    return {{ComboBox27, "PARAMS", "SoundType"},    {ComboBox6, "Kavo", "AutoDK"},
            {ComboBox33, "ULMEN", "UlmenAutoDkUse"}, {ComboBox23, "LOMARMTV", "ThermostatUse"},
            {ComboBox30, "LOMARMTV", "dtInfoToJpg"}, {ComboBox32, "INTEGRATION", "Use"},
            {ComboBox11, "MYSQL", "Mode"},          {ComboBox25, "LOMARMULMEN", "Speed"},
            {ComboBox8, "BACKUP", "MaxBdStringCnt"}};
}

std::vector<TMainForm::NumberSetting> TMainForm::numberSettings() const {
    return {{CSpinEdit18, "Kavo", "BrisaDirectionInterval"},
            {CSpinEdit1, "LOMARMTV", "Port"},
            {CSpinEdit3, "LOMARMTV", "Port2"},
            {CSpinEdit9, "LOMARMTV", "KeepAliveInterval"},
            {CSpinEdit10, "INTEGRATION", "Port"},
            {CSpinEdit26, "INTEGRATION", "Port2"},
            {CSpinEdit19, "INTEGRATION", "KeepAliveInterval"},
            {CSpinEdit24, "MYSQL", "AutoDbStartHour"},
            {CSpinEdit25, "MYSQL", "AutoDbStartMinute"},
            {CSpinEdit6, "ADAM4068", "Interval"},
            {RxSpinEdit3, "LOMARMULMEN", "Timeout"},
            {CSpinEdit2, "PINDAR", "Port"}};
}

std::vector<TMainForm::CheckSetting> TMainForm::checkSettings() const {
    return {{CheckBox2, "MYSQL", "P1"},
            {CheckBox3, "MYSQL", "P2"},
            {CheckBox4, "MYSQL", "AutoDbStart"},
            {CheckBox1, "TABLO", "Blinking"}};
}

void TMainForm::storeSettings() {
    ini::KavoxIni& c = doc_.cfg;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::string n = std::to_string(k + 1);
        c.setInteger("ULMEN", "UlmenM_Interval" + n, ChannelInterval[k]->documentValue());
        c.setInteger("ULMEN", "UlmenM_MaxErrCnt" + n, ChannelRequests[k]->documentValue());
    }
    c.value("LOMARMTV", "Name") = u(Edit7->text());
    c.value("INTEGRATION", "Host") = u(Edit15->text());
    c.value("INTEGRATION", "DevLine") = u(Edit18->text());
    c.setInteger("PINDAR", "Use", ComboBox17->currentIndex());
    c.setInteger("MYSQL", "Use", ComboBox13->currentIndex());
    c.value("MYSQL", "Host") = u(Edit6->text());
    c.setInteger("MYSQL", "Port", CSpinEdit11->documentValue());
    c.value("MYSQL", "Login") = u(Edit10->text());
    c.value("MYSQL", "Password") = u(Edit11->text());
    c.value("MYSQL", "DbName") = u(Edit9->text());
    c.value("BACKUP", "BackupPath") = u(Edit2->text());
    c.value("LOMARMULMEN", "SerNum") = ComboBox19->currentIndex() < 0 ? std::string() : u(ComboBox19->currentText());
    c.setInteger("PARAMS", "AutoStart", ComboBox34->currentIndex());
    for (const ListSetting& l : listSettings())
        c.setInteger(l.section, l.key, l.box->currentIndex());
    // Each number key is written from the field that shows it.
    for (const NumberSetting& n : numberSettings())
        c.setInteger(n.section, n.key, n.field->documentValue());
    for (const CheckSetting& k : checkSettings())
        c.setInteger(k.section, k.key, k.box->isChecked() ? 1 : 0);
    c.setFractional("Kavo", "Ul", RxSpinEdit1->value());
    c.setFractional("Kavo", "Uh", RxSpinEdit2->value());
    c.setInteger("LOMARMTV", "AutoDkPeriod", ComboBox31->currentIndex() * 10);
    // Neither button on keeps the value last read.
    if (RadioButton1->isChecked()) fixNewWarning_ = 0;
    if (RadioButton2->isChecked()) fixNewWarning_ = 1;
    c.setInteger("ULMEN", "UlmenFixNewWarning", fixNewWarning_);
    c.value("PINDAR", "Host") = u(Edit8->text());
    // The Lomar-M-TV edition never stores "Авто"; "Порт, Lyrne" is stored with [PORT] Use 1.
    if (Edition == kEditionLomarMTv && ComboBox15->currentIndex() == 2)
        quietly(ComboBox15, [](QComboBox* b) { b->setCurrentIndex(0); });
    c.setInteger("LOMARMTV", "Use", ComboBox15->currentIndex());
    c.setInteger("PORT", "Use", Edition == kEditionLomarMTv && ComboBox15->currentIndex() == 3 ? 1 : 0);
}

}  // namespace kavox::setup
