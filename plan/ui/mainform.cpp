/*
 * Shows the plan picture with the icons on it and carries out the drawing orders of the
 * controller, which decides what is shown. The icons are not widgets: PlanPanel owns them in a
 * list whose order is the drawing order, and icons_ finds them by name. Mouse events on an icon go
 * from the panel to the controller. FormCreate opens the shared areas, attaches them and only then
 * starts the ticks; FormClose undoes this in reverse order.
 */
#include "plan/ui/mainform.h"

#include "common/inifile.h"
#include "common/kavoxini/kavoxini.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "common/ui/planpictures.h"
#include "common/ui/windowplacement.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace kavox::plan {

using namespace kavox::areas;

// The model's picture indexes are those of the shared picture list.
static_assert(kPictureCount == kListPictureCount);

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr const char* kLayoutSection = "MAINFORM";

}  // namespace

// --- Icons, panel, frame -----------------------------------------------------------------------

PlanPanel::PlanPanel(TMainForm& form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName(QStringLiteral("Panel1"));
    // Qt no longer erases the background before painting, so paintEvent has to cover the panel
    // itself, with the picture or with a plain fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlanPanel::setPicture(const QPixmap& picture) {
    picture_ = picture;
    // The panel (and with it the window) is never smaller than the picture.
    if (!picture_.isNull()) setMinimumSize(picture_.size());
    update();
}

PanelIcon* PlanPanel::iconAt(const QPoint& p) const {
    // Searched from the back because paintEvent draws from the front: where icons overlap, the one
    // drawn last is on top and gets the click.
    for (auto it = icons.rbegin(); it != icons.rend(); ++it)
        if ((*it)->visible && (*it)->rect().contains(p)) return it->get();
    return nullptr;
}

void PlanPanel::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (!picture_.isNull()) {
        // The picture is stretched to the panel's current size, while icons keep their positions
        // in panel pixels.
        p.drawPixmap(rect(), picture_);
    } else {
        p.fillRect(rect(), palette().window());
        QFont f = font();
        f.setPixelSize(16);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::red);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Файл плана не загружен!"));
    }
    const QRect dirty = e->rect();
    for (const auto& icon : icons)
        if (icon->visible && icon->rect().intersects(dirty)) p.drawPixmap(icon->pos, icon->pixmap);
}

void PlanPanel::resizeEvent(QResizeEvent*) {
    form_.controller().panelResized(width(), height());
}

void PlanPanel::mousePressEvent(QMouseEvent* e) {
    pressed = iconAt(e->position().toPoint());
    if (!pressed) return;
    // The controller gets positions relative to the icon's corner: a press at 110, 55 on an icon
    // at 100, 50 is reported as 10, 5.
    const QPoint inside = e->position().toPoint() - pressed->pos;
    form_.controller().mouseDown(pressed, e->button() == Qt::LeftButton, inside.x(), inside.y());
}

void PlanPanel::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed) return;
    const QPoint inside = e->position().toPoint() - pressed->pos;
    form_.controller().mouseMove(pressed, inside.x(), inside.y());
}

void PlanPanel::mouseReleaseEvent(QMouseEvent*) {
    if (PanelIcon* icon = pressed) {
        // Cleared before the call, so nothing the controller does in mouseUp, such as removing the
        // icon, meets a press that is still open.
        pressed = nullptr;
        form_.controller().mouseUp(icon);
    }
}

SelectionFrame::SelectionFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Shape1"));
    setFixedSize(38, 38);
    // The frame lies over an icon; letting the mouse through keeps that icon clickable and
    // draggable.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void SelectionFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(QColor(0, 0, 128), 3));
    p.setBrush(Qt::NoBrush);
    // A pen 3 wide is centred on its line, so the inset of 1.5 keeps it inside the widget. Of the
    // 38 x 38 pixels, 32 x 32 stay free within the frame.
    p.drawRect(QRectF(1.5, 1.5, width() - 3, height() - 3));
}

// --- The window --------------------------------------------------------------------------------

TMainForm::TMainForm() : controller_(*this, ProgramFolder() + ini::kConfigFileName) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("План"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(733, 478);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new PlanPanel(*this, this);
    layout->addWidget(Panel1, 1);
    // A child of the panel, so showFrame takes the same coordinates as the icons.
    Shape1 = new SelectionFrame(Panel1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int widths[3] = {350, 100, 500};
    for (int i = 0; i < 3; ++i) {
        statusPanels_[i] = new QLabel(StatusBar1);
        statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusPanels_[i]->setFixedWidth(widths[i]);
        StatusBar1->addWidget(statusPanels_[i]);
    }
    layout->addWidget(StatusBar1);
    CfgTimer = new QTimer(this);
    CfgTimer->setObjectName(QStringLiteral("CfgTimer"));
    // Only the interval is set here; the timer starts at the end of FormCreate, once the
    // controller has its areas.
    CfgTimer->setInterval(kCfgTimerMs);
    connect(CfgTimer, &QTimer::timeout, this, [this] { CfgTimerTimer(); });
}

TMainForm::~TMainForm() {
    CfgTimer->stop();
}

std::string TMainForm::layoutPath() {
    return ProgramFolder() + "wardmap.ini";
}

// The geometry comes first because the fixed size set further down freezes whatever size the
// window has by then. On false the timer has not been started and the window is not ready for use.
bool TMainForm::FormCreate() {
    // Layout: the saved geometry, else maximised on the first monitor.
    if (QFileInfo::exists(qs(layoutPath()))) {
        LoadLayout(layoutPath());
    } else {
        // The frame (title bar included) at the first monitor's top left corner: the rectangle the
        // window keeps when view mode takes the maximised state back.
        if (const QScreen* first = QGuiApplication::screens().value(0)) {
            const QRect free = first->availableGeometry();
            ui::PlaceWindowFrame(this, {free.left(), free.top(), width(), height()});
        }
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // The three areas; an existing area is opened, a new one starts zeroed.
    std::string error;
    // The chain stops at the first area that fails, so error holds that area's message.
    const bool ok = CfgMapHandle.open(kCfgAreaName, kMailboxAreaBytes, &error) &&
                    PlanMapHandle.open(kPlanAreaName, kMailboxAreaBytes, &error) &&
                    OprosMapHandle.open(kOprosAreaName, kOprosAreaBytes, &error);
    if (!ok) {
        std::fprintf(stderr, "wardmap: %s\n", error.c_str());
        ShowPrompt("Ошибка выделения памяти!", "Ошибка", PromptIcon::Error);
        return false;
    }
    // The const pointers keep this side from writing to the configurator's mailbox or the server's
    // image; the plan's own mailbox is the writable one.
    CfgMap = static_cast<const TOutObj*>(CfgMapHandle.data());
    PlanMap = static_cast<TOutObj*>(PlanMapHandle.data());
    OprosMap = static_cast<const TOprosImage*>(OprosMapHandle.data());
    controller_.attach(OprosMap, CfgMap, PlanMap);
    if (controller_.startUp()) {
        // The server is up: a window of fixed size, never smaller than the plan picture.
        setWindowState(windowState() & ~Qt::WindowMaximized);
        setWindowFlag(Qt::WindowMaximizeButtonHint, false);
        // The layout's minimum size includes the minimum that PlanPanel::setPicture gave the
        // panel, so a smaller saved size grows to fit a picture loaded by now.
        setFixedSize(size().expandedTo(minimumSizeHint()));
    }
    setWindowTitle(QStringLiteral("План - ") + QString::fromLatin1(kVersionText));
    CfgTimer->start();
    return true;
}

void TMainForm::LoadLayout(const std::string& path) {
    IniFile ini;
    ini.load(path);
    // Position and size are restored with the counterparts of what SaveLayout reads: x, y and move
    // count the window frame, width, height and resize do not. Mixing the kinds would shift the
    // window at each start.
    const int left = ini.readInteger(kLayoutSection, "MainFormLeft", -10);
    const int top = ini.readInteger(kLayoutSection, "MainFormTop", -10);
    const int width = ini.readInteger(kLayoutSection, "MainFormWidth", 0);
    const int height = ini.readInteger(kLayoutSection, "MainFormHeight", 0);
    move(left, top);
    resize(width, height);
}

void TMainForm::SaveLayout(const std::string& path) {
    IniFile ini;
    // Loaded before the four keys are set, so that the file's other entries are present when it is
    // saved.
    ini.load(path);
    ini.writeInteger(kLayoutSection, "MainFormLeft", x());
    ini.writeInteger(kLayoutSection, "MainFormTop", y());
    ini.writeInteger(kLayoutSection, "MainFormWidth", width());
    ini.writeInteger(kLayoutSection, "MainFormHeight", height());
    std::string error;
    // A failed save is only reported; closing goes on and the next start uses what the file held
    // before.
    if (!ini.save(path, &error)) std::fprintf(stderr, "wardmap: %s\n", error.c_str());
}

void TMainForm::CfgTimerTimer() {
    controller_.tick();
}

void TMainForm::closeEvent(QCloseEvent* e) {
    FormClose();
    e->accept();
}

// The order matters: the timer stops and the controller lets go of the areas before they are
// closed, or a tick could read memory that is no longer mapped. closed_ makes a repeated close
// event harmless, as the areas and the layout are dealt with once.
void TMainForm::FormClose() {
    if (closed_) return;
    closed_ = true;
    CfgTimer->stop();
    controller_.attach(nullptr, nullptr, nullptr);
    CfgMap = nullptr;
    PlanMap = nullptr;
    OprosMap = nullptr;
    CfgMapHandle.close();
    PlanMapHandle.close();
    OprosMapHandle.close();
    SaveLayout(layoutPath());
}

// Takes the route of the title bar's close button, through closeEvent, so FormClose runs here too.
void TMainForm::closeWindow() {
    close();
}

// --- PlanBoard ---------------------------------------------------------------------------------

QPixmap TMainForm::pictureOf(const PictureRef& picture) const {
    if (!picture.file.empty()) {
        QImageReader reader(qs(picture.file));
        const QImage image = reader.read();
        // A file that exists but cannot be decoded falls through to the list picture.
        if (!image.isNull()) return QPixmap::fromImage(image);
    }
    return listPicture(picture.index);
}

PlanIcon* TMainForm::findIcon(const std::string& name) {
    const auto it = icons_.find(name);
    return it == icons_.end() ? nullptr : it->second;
}

// The panel's list owns the icon; icons_ and the returned pointer only refer to it. The name must
// not be in use: a second icon under it would take over the map entry while the first stayed on
// the panel. The new icon goes to the end of the list and so lies on top.
PlanIcon* TMainForm::createIcon(const std::string& name, int left, int top, const PictureRef& picture) {
    auto icon = std::make_unique<PanelIcon>();
    icon->name = name;
    icon->pixmap = pictureOf(picture);
    icon->pos = QPoint(left, top);
    PanelIcon* raw = icon.get();
    Panel1->icons.push_back(std::move(icon));
    icons_[name] = raw;
    Panel1->update(raw->rect());
    return raw;
}

// The icon must come from this window, and its pointer is dead afterwards. The list entry goes
// last because erasing it frees the icon, whose rectangle and name are needed before.
void TMainForm::destroyIcon(PlanIcon* icon) {
    auto* p = static_cast<PanelIcon*>(icon);
    Panel1->update(p->rect());
    icons_.erase(p->name);
    // Otherwise the next mouse move or release would use the freed icon.
    if (Panel1->pressed == p) Panel1->pressed = nullptr;
    auto& list = Panel1->icons;
    list.erase(std::find_if(list.begin(), list.end(), [p](const auto& i) { return i.get() == p; }));
}

// A copy in drawing order, so a caller can remove or reorder icons while walking it.
std::vector<PlanIcon*> TMainForm::icons() {
    std::vector<PlanIcon*> all;
    all.reserve(Panel1->icons.size());
    for (const auto& i : Panel1->icons)
        all.push_back(i.get());
    return all;
}

void TMainForm::setPicture(PlanIcon* icon, const PictureRef& picture) {
    auto* p = static_cast<PanelIcon*>(icon);
    // Taken before the change: when a 48 x 48 picture gives way to one of 32 x 32, the whole old
    // area must be repainted or its rim would stay.
    const QRect before = p->rect();
    p->pixmap = pictureOf(picture);  // the icon takes the picture's size
    Panel1->update(before.united(p->rect()));
}

void TMainForm::repaint(PlanIcon* icon) {
    Panel1->update(static_cast<PanelIcon*>(icon)->rect());
}

void TMainForm::setIconVisible(PlanIcon* icon, bool visible) {
    auto* p = static_cast<PanelIcon*>(icon);
    // Repeating the current state costs no repaint.
    if (p->visible == visible) return;
    p->visible = visible;
    Panel1->update(p->rect());
}

std::pair<int, int> TMainForm::iconPos(PlanIcon* icon) {
    const auto* p = static_cast<PanelIcon*>(icon);
    return {p->pos.x(), p->pos.y()};
}

std::pair<int, int> TMainForm::iconSize(PlanIcon* icon) {
    const auto* p = static_cast<PanelIcon*>(icon);
    return {p->pixmap.width(), p->pixmap.height()};
}

void TMainForm::moveIcon(PlanIcon* icon, int left, int top) {
    auto* p = static_cast<PanelIcon*>(icon);
    // Old and new place are repainted together: a 32 x 32 icon moved from x 10 to x 100 repaints a
    // strip 122 wide.
    const QRect before = p->rect();
    p->pos = QPoint(left, top);
    Panel1->update(before.united(p->rect()));
}

void TMainForm::bringToFront(PlanIcon* icon) {
    auto& list = Panel1->icons;
    const auto it = std::find_if(list.begin(), list.end(), [icon](const auto& i) { return i.get() == icon; });
    if (it != list.end() && it + 1 != list.end()) {
        // Moves the icon to the end and keeps the order of the others: with A, B, C, D, raising B
        // gives A, C, D, B.
        std::rotate(it, it + 1, list.end());
        Panel1->update(static_cast<PanelIcon*>(icon)->rect());
    }
    Shape1->raise();
}

void TMainForm::showFrame(int left, int top) {
    Shape1->move(left, top);
    Shape1->raise();
    Shape1->show();
}

void TMainForm::hideFrame() {
    Shape1->hide();
}

bool TMainForm::frameVisible() {
    // Asks whether the frame is shown within the panel, so the answer stays true while the window
    // itself is hidden; isVisible would say false then.
    return Shape1->isVisibleTo(Panel1);
}

std::pair<int, int> TMainForm::panelSize() {
    return {Panel1->width(), Panel1->height()};
}

bool TMainForm::loadPlanPicture(const std::string& path) {
    QImageReader reader(qs(path));
    const QImage image = reader.read();
    // A failed load drops the previous picture too, and the panel then paints its red notice.
    Panel1->setPicture(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    return !image.isNull();
}

void TMainForm::setStatusText(int panel, const std::string& text) {
    // A panel number outside 0..2 is ignored.
    if (panel >= 0 && panel < 3) statusPanels_[panel]->setText(qs(text));
}

bool TMainForm::fileExists(const std::string& path) {
    // False for a folder as well, so a path that names one never counts as a picture file.
    return QFileInfo(qs(path)).isFile();
}

}  // namespace kavox::plan
