// TMainForm, integration server: the one-second keep-alive tick of the integration server and the
// video link, and the request handlers: the initial status, the ones that write the device
// tables, and the remote alarm reset.
#include "server/ui/mainform.h"

#include <QLabel>

#include "common/clock.h"
#include "server/integration/iserver.h"
#include "server/integration/remotecommands.h"
#include "server/integration/videolink.h"
#include "server/status/initialstatus.h"

namespace kavox::server {

void TMainForm::KeepAliveTimerTimer() {
    // Integration half: a listener that went down is opened again by its tick.
    StatusPanels[2]->setText(iServer ? iServer->tick() : QStringLiteral("iServer: -"));
    // Video-link half.
    const QString noVideoLink = QStringLiteral("LOMAR-M-TV(LOMAR): -");
    if (Server2)
        StatusPanels[1]->setText(Server2->tick(GetClock().now()));
    else if (StatusPanels[1]->text() != noVideoLink)
        StatusPanels[1]->setText(noVideoLink);
}

void TMainForm::InstallIntegrationHandlers() {
    integration::RequestHandlers h;
    // Commands 0 and 1301: the objects of the tree with their current states. The tables and
    // texts outlive iServer (it is freed first at close).
    h.initialStatus = kavox::status::InitialStatusHandler({&Tree, Tables.get(), &journal_.JournalTexts});
    h.remoteCommand = [this](const integration::Request& r) {
        if (!journal_.Recorder || !Tables) return;
        integration::RemoteCommandContext ctx{*Tables,
                                              *journal_.Recorder,
                                              startup_.OperatorFn,
                                              startup_.OperatorN1,
                                              startup_.OperatorN2,
                                              &Settings.KavoLineQuota,
                                              [this](int maximum, int progress) {
                                                  SetGaugeMaximum(maximum);
                                                  SetGaugeProgress(progress);
                                              }};
        integration::runRemoteCommand(r, ctx, GetClock().now());
    };
    // The remote alarm reset (event 1903) and new shift (event 1902), and the console's
    // operations of commands 1, 133, 136, 137 and 1133.
    h.console = [this](const integration::Request& r) {
        if (r.kind == integration::Request::Kind::AlarmsReset) ResetAlarms(true);
        if (r.kind == integration::Request::Kind::DbStart) NewShift(true, false);
        if (r.kind == integration::Request::Kind::Command) RemoteConsoleCommand(r);
    };
    iServer->setHandlers(std::move(h));
}

}  // namespace kavox::server
