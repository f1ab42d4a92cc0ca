// TMainForm: the Ulmen block lines of version 2 (a COM port per channel) and version 3 (the four
// channels of the USB bridge). The timers forward to the widget-free logic of server/blocks;
// this file connects it to the tree, the state image, the journal and the status bar.
#include "server/ui/mainform.h"

#include "server/ui/blockformhost.h"

#include <QLabel>
#include <QTimer>

namespace kavox::server {

namespace {

// Creates the version 2 line with a timer per port and the bridge line with a timer per channel,
// and gives each a host that passes its output to the form. Both Create methods drop the old line,
// check tables, recorder and configuration, then build the event recorder, the host, the line and
// finally the timers, since a tick needs the line. The tick handlers do nothing while their line
// is empty.
constexpr int kUlmenMTickMs = 50;

}  // namespace

// Adds to the shared host what the version 2 line needs: writes of its second group of outputs to
// the state image, and the diagnostics view. It works through the form, which therefore has to
// outlive it.
class Block2FormHost : public FormBlockHost<kavox::blocks::Ulmen2Host> {
public:
    using FormBlockHost::FormBlockHost;
    // These outputs are stored behind the first kUlmenOutputs positions of the block, so k = 0
    // lands at index kUlmenOutputs and leaves the lower ones alone. Without a mapped image the
    // value is dropped.
    void writeOutput2Image(int c, int b, int k, int value) override {
        if (f_.Areas.OprosMap)
            kavox::areas::storeBlockOutput(*f_.Areas.OprosMap, c, b, kavox::tables::kUlmenOutputs + k, value);
    }
    bool diagVisible() const override { return f_.PollDiagView.GroupBox10Visible; }
    void ShowUlmenMDiag(int state, const kavox::blocks::UlmenMDiagBits& bits) override {
        f_.PollDiagView.ShowUlmenMDiag(state, bits);
    }
};

class BridgeFormHost : public FormBlockHost<kavox::blocks::BridgeHost> {
public:
    using FormBlockHost::FormBlockHost;
    // The text is dropped when this status panel does not exist.
    void bridgeStatus(const std::string& text) override {
        if (f_.StatusPanels[3]) f_.StatusPanels[3]->setText(QString::fromStdString(text));
    }
    bool diagVisible() const override { return f_.PollDiagView.GroupBox10Visible; }
    void ShowBridgeDiag(const kavox::blocks::BridgeDiagCells& cells) override { f_.PollDiagView.ShowBridgeDiag(cells); }
};

void TMainForm::CreateBlockLine2() {
    Ulmen2.reset();
    const auto& s = Settings;
    if (!Tables || !journal_.Recorder || s.UlmenVersion != 2) return;
    kavox::blocks::Ulmen2Settings settings;
    bool any = false;
    for (int p = 0; p < kavox::blocks::kUlmen2Ports; ++p) {
        settings.portNum[p] = s.UlmenMPortNum[p];
        settings.interval[p] = s.UlmenMInterval[p];
        settings.maxErr[p] = s.UlmenMMaxErr[p];
        settings.objCount[p] = s.UlmenMObjCount[p];
        // A port counts only with both a number and objects. Port numbers 3, 0, 0, 0 with object
        // counts 0, 5, 0, 0 give no usable port, and no line is created.
        any = any || (s.UlmenMPortNum[p] != 0 && s.UlmenMObjCount[p] > 0);
    }
    if (!any) return;
    settings.autoDk = s.UlmenAutoDkUse;
    settings.opFn = startup_.OperatorFn;
    settings.opN1 = startup_.OperatorN1;
    settings.opN2 = startup_.OperatorN2;
    Block23Events = std::make_unique<kavox::poll::RecorderEvents>(*journal_.Recorder);
    Block2Host = std::make_unique<Block2FormHost>(*this);
    std::array<kavox::serial::CSerial*, kavox::blocks::kUlmen2Ports> ports{};
    // Every port is passed, configured or not, so that index p means the same port in the
    // settings, the pointers and the timers.
    for (int p = 0; p < kavox::blocks::kUlmen2Ports; ++p)
        ports[p] = &ports_.UlmenMCom[p];
    Ulmen2 = std::make_unique<kavox::blocks::Ulmen2Line>(*Tables->DarvoSys2, ports, Tree, *Block23Events, *Block2Host,
                                                         std::move(settings));
    // Four 50 ms timers, timer p serving port p; each runs when its port is configured.
    UlmenMTimers = MakeBlockLineTimers(kUlmenMTickMs, [this](int p) { UlmenMTimerTimer(p); },
                                       [&s](int p) { return s.UlmenMPortNum[p] > 0; });
}

// A negative BridgeDevice, like missing tables or a missing recorder, leaves Bridge empty after
// the old line is gone.
void TMainForm::CreateBridgeLine() {
    Bridge.reset();
    const auto& s = Settings;
    if (!Tables || !journal_.Recorder || startup_.BridgeDevice < 0) return;
    kavox::blocks::BridgeSettings settings;
    settings.serNum = s.BridgeSerNum;
    settings.speed = s.BridgeSpeed;
    settings.timeoutMs = s.BridgeTimeout;
    settings.gaugeMax = startup_.UlmenGaugeMax;
    settings.opFn = startup_.OperatorFn;
    settings.opN1 = startup_.OperatorN1;
    settings.opN2 = startup_.OperatorN2;
    Block23Events = std::make_unique<kavox::poll::RecorderEvents>(*journal_.Recorder);
    BridgeLineHost = std::make_unique<BridgeFormHost>(*this);
    Bridge = std::make_unique<kavox::blocks::BridgeLine>(*Tables->DarvoSys, kavox::startup::LibraryBridgeCalls(),
                                                         startup_.BridgeDevice, Tree, *Block23Events, *BridgeLineHost,
                                                         std::move(settings));
    // Four timers at the bridge time-out, timer c serving channel c; each runs when its channel
    // is present.
    BridgeTimers = MakeBlockLineTimers(s.BridgeTimeout, [this](int c) { BridgeTimerTimer(c); }, [this](int c) {
        return Tables->DarvoSys->Kanal[static_cast<std::size_t>(c)].Present;
    });
    // The channel-by-channel remote test of every channel, as on a version-1 line.
    connect(DarvoDkTimer, &QTimer::timeout, this, [this] { DarvoDkTimerTimer(); });
}

// Makes a timer for every channel, started or not, so position k in the result always belongs to
// port or channel k. The timers are children of the form, which deletes them; the vector only
// points to them.
std::vector<QTimer*> TMainForm::MakeBlockLineTimers(int intervalMs, const std::function<void(int)>& tick,
                                                    const std::function<bool(int)>& enabled) {
    std::vector<QTimer*> timers;
    for (int k = 0; k < kavox::tables::kUlmenChannels; ++k) {
        auto* t = new QTimer(this);
        // Qt's default coarse timer may be off by about 5 percent, which is 2.5 ms on a 50 ms
        // tick.
        t->setTimerType(Qt::PreciseTimer);
        t->setInterval(intervalMs);
        t->setProperty("Tag", k);
        // The function and the index are copied into the connection, because the parameters are
        // gone when the timer fires.
        connect(t, &QTimer::timeout, this, [tick, k] { tick(k); });
        timers.push_back(t);
        // Asked once, during this call, so the callback may refer to the caller's locals. A
        // channel that becomes present later does not start its timer through this check.
        if (enabled(k)) t->start();
    }
    return timers;
}

void TMainForm::UlmenMTimerTimer(int port) {
    if (Ulmen2) Ulmen2->UlmenMTimerTimer(port);
}

void TMainForm::BridgeTimerTimer(int channel) {
    if (Bridge) Bridge->BridgeTimerTimer(channel);
}

}  // namespace kavox::server
