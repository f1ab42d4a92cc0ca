// wardsetup's main window: construction of the window and its controls, the language file, the
// edition layout, start (the plan mailboxes) and close.
#include "setup/ui/mainform.h"

#include "setup/ui/mainform_internal.h"
#include "common/areas/areas.h"
#include "common/inifile.h"
#include "common/lang/langdefaults.h"
#include "common/lang/langfile.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "common/ui/readform.h"
#include "setup/adminkey.h"
#include "setup/fieldlimits.h"
#include "setup/ui/numberfield.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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
#include <QPushButton>
#include <QScreen>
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

constexpr int kCfgTimerMs = 100;

// The window's wait between the reports of a deletion series: paints, takes no input.
void waitServingPaint(unsigned ms) {
    // Runs a nested event loop until the single shot ends it, so timers and other events are still
    // served in the meantime, CfgTimer included unless ctx_.holdTimer has stopped it. Key and
    // mouse events are not lost: Qt keeps them until the outer loop runs again.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

// Builds the widgets first, connects them next and fills ctx_ last. editor_ is given ctx_ before
// its fields are set here, and the edition, texts and mailbox pointer follow only in FormCreate(),
// so the window is not ready for use until that has returned true. Nothing here depends on the
// edition: the groups are created regardless, and applyEditionLayout() hides what an edition does
// not offer.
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
    // Thirty is the length of the base type list, so the drop-down can show it without scrolling.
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
    // row advances inside the last addWidget() of each grid line, so a control added to a line has
    // to come before the call that holds row++.
    int row = 0;
    g->addWidget(named(buddy(QStringLiteral("Тип"), ComboBox16), "Label36"), row, 0);
    g->addWidget(ComboBox16, row, 1, 1, 2);
    // Covers grid rows 0 and 1 in column 3. The type list and the name field span columns 1 and 2
    // only, which keeps that corner free for it.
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
    // RxSpinEdit5 doubles as the UDP port field for positions where DescribePanel() sets
    // portField, with another caption; its range of 0 to 65535 covers a port number.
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
    // Each pair holds the address of a member pointer, so the loop can create the field and store
    // it in the member through *box. col moves on only in the second addWidget(), which keeps
    // caption and field in one column.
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
    // Hidden from the start; DescribePanel() asks for this group, through cameraWindow, at
    // position 28 of the base numbering only.
    GroupBox27->hide();
    g->addWidget(GroupBox27, row++, 0, 1, 4);
    // row is now one past the last used line; this empty line takes the spare height, so the
    // fields stay together at the top when others are hidden.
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
    // Adding the layout to the page's own layout also makes the page the parent of the six
    // buttons, although they were created with objBox, so hiding or disabling objBox does not
    // affect them.
    objLay->addLayout(buttons);
    // This page must stay at index 0: the loop in applyEditionLayout() that takes pages away
    // starts at 1.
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
    // Comes after the call for the whole header, which would otherwise overwrite it. Column 0
    // takes the width of its contents and the other four share the rest.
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
    // The page builders have to run before the connect() calls below and before FormCreate():
    // controls such as ComboBox20 are used there but not created in this function's own body.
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
    // The cast relies on buildDatabasePage() giving its page a QVBoxLayout; another layout type
    // there would make this undefined behaviour. The stretch goes in after the key group, so spare
    // height ends up below the groups.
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
    // Shrinks each dimension on its own: on an available area of 1280 x 680 the window becomes
    // 1000 x 680. Without a primary screen the size stays as set.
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
        // The buttons trigger the menu's actions instead of calling the handlers, so the menu and
        // the tool bar take one path. Button i, action i and icon i belong together by index.
        connect(b, &QToolButton::clicked, toolActions[i], &QAction::trigger);
        tools->addWidget(b);
        ToolButtons[static_cast<std::size_t>(i)] = b;
    }
    StatusPanel0 = new QLabel(this);
    statusBar()->addWidget(StatusPanel0, 1);

    CfgTimer = new QTimer(this);
    // Only prepared here; FormCreate() starts it once the mailbox areas are open, and
    // ctx_.holdTimer can stop and restart it.
    CfgTimer->setInterval(kCfgTimerMs);
    connect(CfgTimer, &QTimer::timeout, this, [this] { CfgTimerTimer(); });
    // Two signals lead to ObjTreeClick(): this one also covers a click on the item that is already
    // current, which raises no currentItemChanged, while the other catches moves made with the
    // keyboard or from code.
    connect(ObjTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { ObjTreeClick(); });
    ObjTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ObjTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click selects the item under it before PopupMenu1Popup() runs, so the menu deals
        // with that item; over empty ground the current item stays. The signal gives pos in
        // viewport coordinates, hence the mapping through viewport().
        if (QTreeWidgetItem* item = ObjTree->itemAt(pos)) ObjTree->setCurrentItem(item);
        PopupMenu1Popup();
        PopupMenu1->popup(ObjTree->viewport()->mapToGlobal(pos));
    });
    connect(ObjTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        // filling_ suppresses the handler while it is set, and cur is null when the tree loses its
        // last item, for example on clear().
        if (!filling_ && cur) ObjTreeClick();
    });
    // These lists are connected through activated, which setCurrentIndex() does not raise, so code
    // that sets a list must call the matching handler itself when the panel has to follow.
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
            // textEdited is raised by typing and not by setText(), so this does not call itself
            // again. setText() puts the cursor at the end, so it is limited to edits that removed
            // a character.
            if (c != t) e->setText(c);
        });

    chooseFile = [this](bool forSave, const std::string& proposed) {
        const QString f =
            forSave ? QFileDialog::getSaveFileName(this, q(SaveDialog1Title_), q(proposed), QStringLiteral("*.ini"))
                    : QFileDialog::getOpenFileName(this, QString(), q(proposed), QStringLiteral("kavox.ini (*.ini)"));
        std::string path = u(f);
        // Only a saved name without an extension is completed: "site" becomes "site.ini",
        // "site.bak" stays, and the empty path of a cancelled dialog stays empty so that it can
        // still be told apart.
        if (forSave && !path.empty() && std::filesystem::path(path).extension().empty()) path += ".ini";
        return path;
    };

    // From here on ctx_ gets pointers into doc_ and callbacks that capture this, so it must not be
    // used after the form is gone. The pointers refer to the members themselves and stay valid
    // when their contents are replaced.
    ctx_.tree = &doc_.tree;
    ctx_.portOwner = &doc_.portOwner;
    ctx_.wait = waitServingPaint;
    ctx_.selectNode = [this](TreeNode* n) { selectNode(n); };
    // A plain switch without a count: with two nested holds the first release starts the timer
    // again, and start() begins a full interval.
    ctx_.holdTimer = [this](bool hold) {
        if (hold)
            CfgTimer->stop();
        else
            CfgTimer->start();
    };
    ctx_.beep = [] { QApplication::beep(); };
    ctx_.treePicture = [this](const ini::ObjectRecord& r) { return TreePictureOf(r, PortsOf(doc_.cfg)); };
    ctx_.showWaitWindow = [this](bool show) {
        // static, so the window survives between the call that shows it and the one that removes
        // it. Each true has to be followed by false before the next true, because form holds one
        // pointer; false without a window does nothing.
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

// Creates a label and records it in buddies_, which lets syncLabels() hide it together with its
// field. The field needs its parent before the call, since the label takes the same one, and must
// live as long as the label.
QLabel* TMainForm::buddy(const QString& text, QWidget* field) {
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    buddies_.push_back(label);
    return label;
}

void TMainForm::syncLabels() {
    // isHidden() tells whether the field itself was hidden. isVisible() would be false also for a
    // field on a page that is not open or before the window is shown, and its label would
    // disappear with it.
    for (QLabel* l : buddies_)
        l->setVisible(!l->buddy()->isHidden());
    for (QWidget* b : planFileButtons_)
        b->setVisible(!Edit3->isHidden());
}

bool TMainForm::ulmenM() const {
    return ComboBox20->currentIndex() == 0;
}

// Copies the texts into the members and lists of this form. Edition has to be known beforehand, as
// it decides the entries of ComboBox15 and of the type list, and FormCreate() hands panelTexts_
// and texts_ to ctx_ only after this has returned, so another call would need that hand-over
// again.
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
    // texts_.ErrorMsg must have been read above; here and in settingsTexts_ the texts shared with
    // other groups are copied instead of looked up again.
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
    // setItemText() changes an existing entry and adds none, so each box needs its first entry
    // beforehand; the selection is not touched.
    for (QComboBox* box : {ComboBox14, ComboBox5, ComboBox21, ComboBox22, ComboBox24, ComboBox7})
        box->setItemText(0, off);
    ComboBox13->setItemText(0, off);
    ComboBox13->setItemText(1, q(t("TABLE1STRINGS", "Table1Str12")));
    // That edition gets four entries of its own from applyEditionLayout(), where index 1 is a
    // client mode and not the MsgStr36 text; writing these here would mislabel them.
    if (Edition != kEditionLomarMTv) {
        ComboBox15->setItemText(0, off);
        ComboBox15->setItemText(1, q(t("MSGSTRING", "MsgStr36")));
        ComboBox15->setItemText(2, q(t("MSGSTRING", "MsgStr35")));
    }
    // Replaces the whole title, so FormCreate() appends the version only after this has run.
    setWindowTitle(q(t("WARDSETUP", "Caption")));
    applyLangTexts(f);
    // Refilling selects the first entry without raising activated, so the panel is not redrawn
    // from here; FormCreate() calls ShowTypeParams() itself.
    ComboBox16->clear();
    for (const auto& s : TypeListTexts(Edition, panelTexts_))
        ComboBox16->addItem(q(s));
}

// Second stage of construction, to be called once before the window is used: it finds the edition,
// adapts the layout, reads the texts, opens both mailbox areas and starts a new document. On false
// the timer has not been started and Mode has not been set, so the caller should give up the
// window.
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
    // If the first area fails the second is not tried. The message comes from the language file,
    // so readLangFile() has to run before this point.
    if (!CfgMapHandle.open(areas::kCfgAreaName, areas::kMailboxAreaBytes, &error) ||
        !PlanMapHandle.open(areas::kPlanAreaName, areas::kMailboxAreaBytes, &error)) {
        ShowPrompt(MsgStr6_, texts_.ErrorMsg, PromptIcon::Error);
        return false;
    }
    CfgMap = static_cast<areas::TOutObj*>(CfgMapHandle.data());
    // Both areas have the same structure; this side writes to CfgMap and only reads PlanMap, which
    // the const pointer enforces.
    PlanMap = static_cast<const areas::TOutObj*>(PlanMapHandle.data());
    ctx_.cfg = CfgMap;
    // Mode is 1 while the window has the area open; closeEvent() sets it back to 0 for whoever
    // else maps the area.
    areas::storeFlag(CfgMap->Mode, 1);

    ShowTypeParams();
    FileNewItemClick();
    CfgTimer->start();
    setWindowTitle(windowTitle() + " - " + q(VersionText));
    return true;
}

// Works in layers: a common starting state, then the differences of one edition, then the pages
// that have become empty. Later calls override earlier ones, so the order of hide and show
// matters: the Pindar group is hidden first and comes back only for kEditionUlmen.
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
    // The boxes are shown again just below; what remains of this loop is that they start
    // unchecked.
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
            // The indexes now mean other modes than in the editions that use readLangFile()'s
            // three texts, so code reading ComboBox15 has to consider Edition.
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
        // Only groups placed directly on the page count, not those nested inside another group.
        // Boxes created with central as parent belong here too, since adding them to the page's
        // layout made the page their parent.
        const auto groups = SettingsPages->widget(i)->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
        // isHidden() again, because no page is visible before the window is shown. For
        // kEditionLomarMTv both groups of the plan and operators page are hidden, so its tab goes,
        // while the database page keeps its tab through KeyGenGroupBox.
        const bool any = std::any_of(groups.begin(), groups.end(), [](QGroupBox* g) { return !g->isHidden(); });
        SettingsPages->setTabVisible(i, any);
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Cleared while the area is still mapped; CfgMap is null when the window has been closed
    // before.
    if (CfgMap) areas::storeFlag(CfgMap->Mode, 0);
    // The timer stops and the pointers, including the one in ctx_, become null before the areas
    // are closed, so that no tick or callback reaches memory that is no longer mapped.
    CfgTimer->stop();
    CfgMap = nullptr;
    PlanMap = nullptr;
    ctx_.cfg = nullptr;
    CfgMapHandle.close();
    PlanMapHandle.close();
    event->accept();
}

}  // namespace kavox::setup
