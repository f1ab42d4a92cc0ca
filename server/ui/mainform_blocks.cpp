// TMainForm: the Ulmen block line of version 1. The timers and menu items forward to the
// widget-free logic of server/blocks; this file connects it to the tree, the state image, the
// journal and the video link.
#include "server/ui/mainform.h"

#include "common/areas/serverareas.h"
#include "server/integration/videolink.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace kavox::server {

class BlockLineHost : public kavox::blocks::Ulmen1Host {
public:
    explicit BlockLineHost(TMainForm& form) : f_(form) {}
    void showPicture(int node, int picture) override { f_.PollConsoleView.showPicture(node, picture); }
    int soundLevel() const override { return f_.UlmenSoundLevel; }
    void raiseAlarm(int level) override {
        f_.journal_.AlarmFlag = true;
        clearImageResetFlag();
        f_.UlmenSoundLevel = level;
    }
    void setSoundLevel(int level) override { f_.UlmenSoundLevel = level; }
    void clearImageResetFlag() override {
        if (f_.Areas.OprosMap) kavox::areas::setResetFlag(*f_.Areas.OprosMap, false);
    }
    void writeInputImage(int c, int b, int i, int value) override {
        if (f_.Areas.OprosMap) kavox::areas::storeBlockInput(*f_.Areas.OprosMap, c, b, i, value);
    }
    void writeOutputImage(int c, int b, int k, int value) override {
        if (f_.Areas.OprosMap) kavox::areas::storeBlockOutput(*f_.Areas.OprosMap, c, b, k, value);
    }
    int videoClients() const override { return f_.Server2 ? f_.Server2->connectionCount() : 0; }
    void sendCameraGroup(const std::string& name, bool on) override {
        if (f_.Server2) f_.Server2->sendCameraGroup(name, on);
    }

private:
    TMainForm& f_;
};

void TMainForm::CreateBlockLine() {
    Ulmen1.reset();
    const auto& s = Settings;
    if (!Tables || !journal_.Recorder || s.UlmenVersion != 1 || s.UlmenMPortNum[0] == 0 || s.UlmenObjCount <= 0) return;
    BlockEvents = std::make_unique<kavox::poll::RecorderEvents>(*journal_.Recorder);
    BlockHost = std::make_unique<BlockLineHost>(*this);
    kavox::blocks::Ulmen1Settings settings;
    settings.autoDk = s.UlmenAutoDkUse;
    settings.fixNewWarning = s.UlmenFixNewWarning;
    settings.hasCamGroups = s.HasUlmenCamGroups;
    settings.linkName = LangTexts.SetSobStr03;
    settings.channelWord = LangTexts.SetSobStr04;
    settings.opFn = startup_.OperatorFn;
    settings.opN1 = startup_.OperatorN1;
    settings.opN2 = startup_.OperatorN2;
    Ulmen1 = std::make_unique<kavox::blocks::Ulmen1Line>(*Tables->DarvoSys, ports_.UlmenCom, Tree, *BlockEvents,
                                                         *BlockHost, std::move(settings));
    // Menu "Ulmen": the remote test of one channel (enabled when the channel is present) or of all
    // channels one after another (enabled when all four are).
    auto* menu = menuBar()->addMenu(QStringLiteral("Ulmen"));
    menu->setObjectName("DarvoDkItem");
    menu->menuAction()->setStatusTip(QStringLiteral("Выполнить команду ДК для подсистемы Ulmen"));
    menu->setToolTipsVisible(true);
    auto* all = menu->addAction(QStringLiteral("Все каналы"));
    all->setObjectName("DarvoDkKanalsItem");
    connect(all, &QAction::triggered, this, [this] { DarvoDkKanalsItemClick(); });
    bool allPresent = true;
    for (int c = 0; c < kavox::tables::kUlmenChannels; ++c) {
        auto* item = menu->addAction(QStringLiteral("Канал %1").arg(c + 1));
        item->setObjectName(QStringLiteral("DarvoDkKan%1Item").arg(c + 1));
        item->setEnabled(Tables->DarvoSys->Kanal[static_cast<std::size_t>(c)].Present);
        allPresent = allPresent && item->isEnabled();
        connect(item, &QAction::triggered, this, [this, c] { DarvoDkKanItemClick(c); });
    }
    all->setEnabled(allPresent);

    connect(OprosDarvoTimer, &QTimer::timeout, this, [this] { OprosDarvoTimerTimer(); });
    connect(DarvoDkTimer, &QTimer::timeout, this, [this] { DarvoDkTimerTimer(); });
    connect(DarvoCamTimer, &QTimer::timeout, this, [this] { DarvoCamTimerTimer(); });
}

void TMainForm::OprosDarvoTimerTimer() {
    if (!Ulmen1) return;
    Ulmen1->OprosDarvoTimerTimer();
    journal_.UlmenCamName = Ulmen1->UlmenCamName;
}

void TMainForm::DarvoDkTimerTimer() {
    if (!Ulmen1 || !Ulmen1->DarvoDkTimerTimer()) DarvoDkTimer->stop();
}

void TMainForm::DarvoCamTimerTimer() {
    if (Ulmen1) Ulmen1->DarvoCamTimerTimer();
}

void TMainForm::DarvoDkKanItemClick(int channel) {
    if (Ulmen1) Ulmen1->DkUlmenChannel(channel, false);
}

void TMainForm::DarvoDkKanalsItemClick() {
    if (Ulmen1 && Ulmen1->DkAllUlmenChannels()) DarvoDkTimer->start();
}

}  // namespace kavox::server
