// wardsetup's main window: the handlers of the settings pages (ports, links, database, backup,
// administrator key) and the settings read from and stored into the document.
#include "setup/ui/mainform.h"

#include "setup/ui/mainform_internal.h"
#include "common/clock.h"
#include "common/inifile.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "setup/adminkey.h"
#include "setup/ui/mysqldlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>

namespace kavox::setup {

namespace {

// Moves settings between the window's controls and doc_.cfg. showSettings fills the fields from
// the document and storeSettings writes them back; both walk the same tables of control, section
// and key, so one table row covers both directions. The port, video mode and Ulmen version
// handlers work on doc_ at once and then display the entry the called function returns, which need
// not be the one picked. fixNewWarning_ is read by showSettings and written out by storeSettings,
// so the document has to be shown before it is stored.
void showKeyResult(const AdminKeyResult& r) {
    if (!r.message.empty()) ShowPrompt(r.message, r.caption, r.error ? PromptIcon::Error : PromptIcon::Information);
}

}  // namespace

// Edit4 and Edit5 are emptied and stay so: a version and date left from an earlier check would not
// describe the key just requested. Only BitBtn9Click fills them.
void TMainForm::BitBtn8Click() {
    Edit4->clear();
    Edit5->clear();
    showKeyResult(CreateAdminKey(ComboBox9->currentText().toStdString(), ProgramFolder(), GetClock().now()));
}

// Both fields are cleared before the check, so after an error they are blank instead of showing
// the previous key's data.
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

// Besides PortListChange, showSettings and ComboBox20Change find their boxes through this mapping.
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
    // Reached only by a value without a case above. The callers here use the pointer without a
    // null test, so a new PortList value needs its own case.
    return nullptr;
}

namespace {

// A message that was never filled in is expected to answer false to shown(), so handlers can pass
// theirs here without testing it first.
void showSettingsMessage(const SettingsMessage& m) {
    if (m.shown()) ShowPrompt(m.text, m.caption, PromptIcon::Error);
}

}  // namespace

// The picked index is only a request: ChooseSubsystemPort works on doc_ and returns the entry to
// display. The tree is rebuilt last, from the document as it then stands.
void TMainForm::PortListChange(PortList list) {
    QComboBox* box = portList(list);
    SettingsMessage msg;
    const int shown = ChooseSubsystemPort(doc_, list, box->currentIndex(), settingsTexts_, &msg);
    // Set before the prompt opens, so the box already shows the resulting entry while the message
    // is being read.
    quietly(box, [&](QComboBox* b) { b->setCurrentIndex(shown); });
    showSettingsMessage(msg);
    rebuildTree();
}

// ComboBox18 and CSpinEdit5 show the speed and interval of whichever port this box selects, so
// they have to be refreshed together with it.
void TMainForm::ComboBox4Change() {
    SettingsMessage msg;
    const KavoPortView v = ChooseKavoPort(doc_, ComboBox4->currentIndex(), settingsTexts_, &msg);
    quietly(ComboBox4, [&](QComboBox* b) { b->setCurrentIndex(v.entry); });
    // Entry 0 stands for no port. It has no speed or interval to show, so the two fields keep what
    // they had.
    if (v.entry > 0) {
        quietly(ComboBox18, [&](QComboBox* b) { b->setCurrentIndex(v.speedEntry); });
        CSpinEdit5->showValue(v.interval);
    }
    showSettingsMessage(msg);
}

// The speed goes to the port currently selected in ComboBox4, not to a port remembered from
// earlier.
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
        // Entries count ports from 1 and the array from 0, so entry 3 reads element 2. This needs
        // a port of at least 1.
        const int kept = doc_.cfg.kavoPortInterval[static_cast<std::size_t>(port - 1)];
        // With 50 stored and 5000 typed, the field is handed 50 and a text naming both numbers.
        // This path is for a refusal that came without a message; one with a message is reported
        // by the prompt below.
        CSpinEdit5->refuse(kept, q("Введено " + typed + ", интервал опроса линии от 1 до 4999 мс; оставлено " +
                                   std::to_string(kept)));
    }
    showSettingsMessage(msg);
}

void TMainForm::ComboBox20Change() {
    // Entry 0 passes 0; any other index, even -1 for no selection, passes 1. The returned version
    // is on another scale: ulmenM is set when it equals 2.
    const UlmenView v = ChangeUlmenVersion(doc_, ComboBox20->currentIndex() == 0 ? 0 : 1, ulmenLoaded_, settingsTexts_);
    ctx_.ulmenM = v.version == 2;
    ChannelGroupBox[0]->setTitle(q(v.channel1Caption));
    quietly(ComboBox14, [&](QComboBox* b) { b->setCurrentIndex(v.ports[0]); });
    for (std::size_t c = 0; c < 4; ++c) {
        // The first channel's group stays visible in both versions, since its port list is used in
        // both; only its title changes. Its interval and request fields are hidden along with the
        // other channels.
        if (c > 0) ChannelGroupBox[c]->setVisible(v.channelsShown);
        ChannelInterval[c]->setVisible(v.channelsShown);
        ChannelRequests[c]->setVisible(v.channelsShown);
        // Hidden fields are not refreshed, yet storeSettings still reads the intervals and request
        // counts of all four channels.
        if (!v.channelsShown) continue;
        // The cast needs Ulmen1 to Ulmen4 to be the values 0 to 3 of PortList, in channel order.
        // Reordering that enum would put ports into the wrong boxes.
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
    // ChangeVideoMode decides which entry stays, judging by the edition, the program folder and
    // the devices as well as the pick. The tree and type parameters are refreshed whatever it
    // returned.
    quietly(ComboBox15, [&](QComboBox* b) { b->setCurrentIndex(shown); });
    showSettingsMessage(msg);
    rebuildTree();
    ShowTypeParams();
}

// The list is disabled and emptied before the search. If nothing is found it stays that way with
// index -1, which storeSettings writes as an empty SerNum; otherwise the first id found is
// selected.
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

// The caller passes the field to fill, so one handler can serve several host fields. When the name
// cannot be obtained, the field keeps its text.
void TMainForm::HostNameClick(QLineEdit* field) {
    const std::optional<std::string> name = LocalHostName();
    if (!name) {
        ShowPrompt(settingsTexts_.InfoStr96, settingsTexts_.ErrorMsg, PromptIcon::Error);
        return;
    }
    field->setText(q(*name));
}

// A missing ComboBox17 counts as off, so this can be asked before the box exists.
bool TMainForm::pindarOn() const {
    return ComboBox17 && ComboBox17->currentIndex() == 1;
}

void TMainForm::ComboBox17Change() {
    // Both lists must stand at entry 1; with either one elsewhere the two spin fields are hidden.
    const bool shown = pindarOn() && ComboBox16->currentIndex() == 1;
    RxSpinEdit4->setVisible(shown);
    RxSpinEdit5->setVisible(shown);
    syncLabels();
}

// The server is described by what the fields hold now, not by doc_, so settings not yet stored can
// be tried. The port field is committed before its value is read.
void TMainForm::Button1Click() {
    db::MySqlParams server;
    server.host = u(Edit6->text());
    CSpinEdit11->commit();
    server.port = static_cast<unsigned>(CSpinEdit11->documentValue());
    server.user = u(Edit10->text());
    server.password = u(Edit11->text());
    TMySQLDlg dlg(server, Edition, this, dbTexts_);
    // A set mysqlDialog takes the place of the modal exec. Either way the outcome is read from
    // dlg.chosenDatabase, not from a return code.
    if (mysqlDialog)
        mysqlDialog(dlg);
    else
        dlg.exec();
    // An empty name means nothing was chosen and leaves the old database in place. A chosen one
    // goes to both the field and doc_, while the server fields reach doc_ only through
    // storeSettings.
    if (!dlg.chosenDatabase.empty()) {
        Edit9->setText(q(dlg.chosenDatabase));
        doc_.cfg.value("MYSQL", "DbName") = dlg.chosenDatabase;
    }
}

void TMainForm::Button3Click() {
    // Without a browseFolder callback the result is empty, and the handler ends without changing
    // anything.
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
    // "c:\tools\observer.exe" gives the folder "c:\tools" and the name "observer.exe". A bare
    // "observer.exe" gives an empty folder and keeps the whole text as the name.
    const std::size_t cut = current.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? std::string() : current.substr(0, cut);
    const std::string fileName = cut == std::string::npos ? current : current.substr(cut + 1);
    std::error_code ec;
    // The error_code overload returns false on a file system error instead of throwing, so an
    // unreadable path also falls back to the program folder.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) folder = ProgramFolder();
    const std::string path = chooseViewerFile ? chooseViewerFile(folder, fileName) : std::string();
    // A cancelled dialog, a missing callback and a path that is not an existing file all end here
    // without a prompt, leaving the old viewer path.
    if (path.empty() || !std::filesystem::is_regular_file(path)) return;
    Edit18->setText(q(path));
    doc_.cfg.value("INTEGRATION", "DevLine") = path;
}

// Needs the combo boxes to have their items already, because selections are made by index.
// applyLangTexts refills some of them and resets their selection, so it has to come first.
void TMainForm::showSettings() {
    const ini::KavoxIni& c = doc_.cfg;
    quietly(ComboBox4, [](QComboBox* b) { b->setCurrentIndex(0); });
    // No port is selected yet, so the first port's speed stands in until ComboBox4Change shows the
    // values of a chosen port.
    quietly(ComboBox18, [&](QComboBox* b) { b->setCurrentIndex(KavoSpeedEntry(c.kavoPortSpeed[0])); });
    CSpinEdit5->showValue(50);
    for (PortList l : {PortList::Ulmen1, PortList::Ulmen2, PortList::Ulmen3, PortList::Ulmen4, PortList::Lomar,
                       PortList::Voskel, PortList::Adam, PortList::Tablo})
        quietly(portList(l), [&](QComboBox* b) { b->setCurrentIndex(HeldPort(doc_, l)); });
    // These values come from ulmenLoaded_, not from doc_.cfg, so it must be filled before this
    // runs.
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
    // The placeholder is visible only while the password field is empty. Both hints are cleared in
    // the other case, so they do not linger after another document is shown.
    const bool kept = !c.keptMysqlPassword.empty();
    Edit11->setPlaceholderText(kept ? QStringLiteral("не прочитан") : QString());
    Edit11->setToolTip(kept ? QStringLiteral("Пароль из файла не прочитан: он записан ключом другой установки (kavox.key). "
                                             "Он сохраняется как был, пока не введён новый.")
                            : QString());
    Edit9->setText(q(c.value("MYSQL", "DbName")));
    Edit2->setText(q(c.value("BACKUP", "BackupPath")));
    // Only 1 selects entry 1 here, whereas the Use keys above take any nonzero number as on: a 2
    // shows entry 0 here but entry 1 there.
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
    // Any nonzero period shows as entry 1; storeSettings turns the entry back into 0 or 10.
    quietly(ComboBox31, [&](QComboBox* b) { b->setCurrentIndex(c.integer("LOMARMTV", "AutoDkPeriod") == 0 ? 0 : 1); });
    // Only 1 turns RadioButton2 on; every other number turns RadioButton1 on and is then stored as
    // 0.
    fixNewWarning_ = c.integer("ULMEN", "UlmenFixNewWarning");
    (fixNewWarning_ == 1 ? RadioButton2 : RadioButton1)->setChecked(true);
    Edit8->setText(q(c.value("PINDAR", "Host")));
}

// The entry's position is the number stored under the key, so reordering a box's items changes the
// meaning of existing files. showSettings clamps a number outside the list: with two entries, 7
// shows entry 1 and -3 entry 0.
std::vector<TMainForm::ListSetting> TMainForm::listSettings() const {
    return {{ComboBox27, "PARAMS", "SoundType"},    {ComboBox6, "Kavo", "AutoDK"},
            {ComboBox33, "ULMEN", "UlmenAutoDkUse"}, {ComboBox23, "LOMARMTV", "ThermostatUse"},
            {ComboBox30, "LOMARMTV", "dtInfoToJpg"}, {ComboBox32, "INTEGRATION", "Use"},
            {ComboBox11, "MYSQL", "Mode"},          {ComboBox25, "LOMARMULMEN", "Speed"},
            {ComboBox8, "BACKUP", "MaxBdStringCnt"}};
}

// RxSpinEdit3 is listed because its key holds a whole number; RxSpinEdit1 and RxSpinEdit2 hold
// fractions and are handled by name.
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

// Any nonzero number shows as checked, but only 1 or 0 is written back.
std::vector<TMainForm::CheckSetting> TMainForm::checkSettings() const {
    return {{CheckBox2, "MYSQL", "P1"},
            {CheckBox3, "MYSQL", "P2"},
            {CheckBox4, "MYSQL", "AutoDbStart"},
            {CheckBox1, "TABLO", "Blinking"}};
}

// Changes doc_.cfg in memory. The subsystem port lists, ComboBox18 and CSpinEdit5 are not read
// here, because their handlers pass each change to doc_ as it happens.
void TMainForm::storeSettings() {
    ini::KavoxIni& c = doc_.cfg;
    for (std::size_t k = 0; k < 4; ++k) {
        // Keys number the channels from 1: k = 0 writes UlmenM_Interval1 and UlmenM_MaxErrCnt1.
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
    // An empty field writes an empty Password; keptMysqlPassword is not touched here.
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
    // Runs after the replacement above, so the adjusted entry is what gets stored. In the
    // Lomar-M-TV edition entry 2 is stored as 0 and entry 3 as 3 with [PORT] Use 1; in other
    // editions entry 3 is stored with [PORT] Use 0.
    c.setInteger("LOMARMTV", "Use", ComboBox15->currentIndex());
    c.setInteger("PORT", "Use", Edition == kEditionLomarMTv && ComboBox15->currentIndex() == 3 ? 1 : 0);
}

}  // namespace kavox::setup
