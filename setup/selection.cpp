/*
 * Builds the description line and plan icon name of an object record, and exchanges reports with
 * the plan window through two TOutObj mailboxes. Outgoing reports write their texts between
 * beginTextWrite and endTextWrite, then the numeric fields, and the command code last.
 * CfgTimerStep handles the other direction: it reads the plan's code and texts, turns the icon
 * name back into an object address and hands that to the caller's handler. SetupIconName and
 * ReportedObject must stay inverse to each other, or a click would select the wrong object.
 */
#include "setup/selection.h"

#include "common/formattext.h"

namespace kavox::setup {

namespace {

const char* s(const std::string& v) {
    return v.c_str();
}

// "Кан:%d" or "Кан:%s::%d" of a line object, spliced into a format at the position of "Кан:%d".
std::string withChannel(const ini::ObjectRecord& r, const std::string& before, const std::string& after) {
    // With UdpUse set the channel is the address and port, and Num3 is not shown; otherwise Num3
    // is the channel.
    if (r.UdpUse) return before + FormatText("Кан:%s::%d", s(r.UdpAddress), r.UdpPort) + after;
    return before + FormatText("Кан:%d", r.Num3) + after;
}

const char* kindText(int outType) {
    static const char* kKinds[] = {" ",     "Kavo-Mirta",  "Kavo-Soren", "Kavo-Sorena", "Kavo-Mirta-С",
                                   "Vilna", "Brisa/Tavel", "Sterk"};
    // The bounds match the eight entries of kKinds; 0 and values outside the table give a blank,
    // so the caller's format needs no special case.
    return outType >= 1 && outType <= 7 ? kKinds[outType] : " ";
}

}  // namespace

ObjectDescription DescribeObject(const ini::ObjectRecord& r, int edition, const PanelTexts& t, int tabloPort) {
    ObjectDescription d;
    const bool e2 = edition == kEditionLomarMUlmen;
    // A type without a case keeps an empty text and integration false, so a new type that needs
    // the integration group must set the flag in its own case.
    switch (r.Type) {
        case 0:
            d.text = FormatText("%s: \"%s\"", s(t.MsgStr26), s(r.Name));
            break;
        case 1: {
            static const char* kAdam[] = {"Kavo-Mirta", "Kavo-Mirta24", "Kavo-Mirta(Б)",
                                          "Kavo-Soren", "Hodan",        "Vilna-1л"};
            // AdamOff comes from the record, so a value outside the table falls back to the first
            // name instead of indexing past the array.
            const char* k = r.AdamOff >= 0 && r.AdamOff <= 5 ? kAdam[r.AdamOff] : kAdam[0];
            d.text = withChannel(r, FormatText("%s:%d ", k, r.Num1), "");
            d.integration = true;
            break;
        }
        case 111:
            d.text = withChannel(r, FormatText("Kavo-Mirta-С:%d ", r.Num1), "");
            d.integration = true;
            break;
        case 2:
            d.text = withChannel(r, FormatText("Концентратор:%d СД:%d ", r.Num1, r.Num2), "");
            d.integration = true;
            break;
        case 21:
            d.text = withChannel(r, FormatText("Hodan БО:%d СД:%d ", r.Num1, r.Num2), "");
            d.integration = true;
            break;
        case 8:
            d.text = withChannel(r, FormatText("Fjorn, Vilna-2л:%d ", r.Num1), "");
            d.integration = true;
            break;
        case 9:
            d.text = withChannel(r, FormatText("Gulen:%d ", r.Num1), "");
            d.integration = true;
            break;
        case 91:
            d.text = withChannel(r, FormatText("Pelta:%d ", r.Num1), "");
            d.integration = true;
            break;
        case 10:
            d.text = withChannel(r, FormatText("Brisa/Tavel:%d ЧЭ:%d ", r.Num1, r.Num2), "");
            d.integration = true;
            break;
        case 3:
            d.integration = true;
            if (e2) {
                d.text = r.Num3 == 5 ? FormatText("Кан:%d БЛ:%d Вскрытие", r.Num1, r.Num2)
                                     : FormatText("Кан:%d БЛ:%d СД:%d", r.Num1, r.Num2, r.Num3);
            } else if (r.Num3 >= 9) {
                // Tested before the paired output, so from 9 up the fixed text replaces the number
                // even when Tordal or ConnectBlock is set.
                d.text = FormatText("%s:%d %s:%d %s", s(t.MsgStr27), r.Num1, s(t.MsgStr28), r.Num2, s(t.InfoStr27));
            } else if (r.Tordal || r.ConnectBlock) {
                // The paired output has the same number as the input under Tordal and is three
                // lower under ConnectBlock alone: Num3 5 shows 5 + 5 or 5 + 2. Tordal wins when
                // both are set.
                d.text = FormatText("%s:%d %s:%d %s:%d + %s:%d", s(t.MsgStr27), r.Num1, s(t.MsgStr28), r.Num2, s(t.MsgStr29),
                             r.Num3, s(t.MsgStr30), r.Tordal ? r.Num3 : r.Num3 - 3);
            } else {
                d.text = FormatText("%s:%d %s:%d %s:%d %s", s(t.MsgStr27), r.Num1, s(t.MsgStr28), r.Num2, s(t.MsgStr29),
                             r.Num3, kindText(r.OutType));
            }
            break;
        case 4:
            // Outside this edition Num3 covers two kinds of output: up to 3 it is shown as it is
            // under MsgStr30, above that under MsgStr31 counted from 1 again, so 5 shows as 2.
            if (e2)
                d.text = FormatText("Кан:%d БЛ:%d ИУ:%d", r.Num1, r.Num2, r.Num3);
            else if (r.Num3 <= 3)
                d.text = FormatText("%s:%d %s:%d %s:%d", s(t.MsgStr27), r.Num1, s(t.MsgStr28), r.Num2, s(t.MsgStr30), r.Num3);
            else
                d.text =
                    FormatText("%s:%d %s:%d %s:%d", s(t.MsgStr27), r.Num1, s(t.MsgStr28), r.Num2, s(t.MsgStr31), r.Num3 - 3);
            break;
        case 41:
            d.text = FormatText("%s:%d-%02d-%d", s(t.MsgStr33), r.Num1, r.Num2, r.Num3);
            break;
        case 42:
            d.text = FormatText("%s:\n%s -(%s)-%02d", s(t.MsgStr33), s(r.IconPath[1]), s(r.IconPath[0]), r.Num3);
            break;
        case 5:
            // Type 5 shows one less than the stored Num2, while type 51 below shows Num2
            // unchanged.
            d.text = FormatText("%s:%d %s:%d", s(t.MsgStr34), r.Num1, s(t.MsgStr33), r.Num2 - 1);
            break;
        case 51:
            d.text = FormatText("%s:%d %s:%d", s(t.MsgStr34), r.Num1, s(t.MsgStr33), r.Num2);
            break;
        case 52:
            d.text = FormatText("%s:%d", s(t.MsgStr33), r.Num1);
            break;
        case 6:
            d.text = FormatText("ТВC-камера:%03d", r.Num1);
            break;
        case 7:
            d.text = FormatText("Адам-406x/4168:%03d-%d", r.Num1, r.Num2);
            break;
        case 71:
            d.text = FormatText("Инф.табло: Кан:%d %s", tabloPort, s(r.Name));
            break;
        case 11: {
            d.integration = true;
            const bool pair = r.Tordal || r.ConnectBlock;
            // Same pairing rule as for type 3, but on Num2: 5 gives output 5 under Tordal and 2
            // under ConnectBlock alone. The value is used only when pair is true.
            const int out = r.Tordal ? r.Num2 : r.Num2 - 3;
            if (r.UdpUse)
                d.text = pair ? FormatText("Pemo-IP Кан:%s::%d СД:%d - ИУ:%d", s(r.UdpAddress), r.UdpPort, r.Num2, out)
                              : FormatText("Pemo-IP Кан:%s::%d СД:%d", s(r.UdpAddress), r.UdpPort, r.Num2);
            else
                d.text = pair ? FormatText("Pemo-IP Кан:%d СД:%d - ИУ:%d", r.Num3, r.Num2, out)
                              : FormatText("Pemo-IP Кан:%d СД:%d", r.Num3, r.Num2);
            break;
        }
        case 12:
            d.text = r.UdpUse ? FormatText("Pemo-IP Кан:%s::%d ИУ:%d", s(r.UdpAddress), r.UdpPort, r.Num2)
                              : FormatText("Pemo-IP Кан:%d ИУ:%d ", r.Num3, r.Num2);
            break;
        case 100:
            d.text = FormatText("%s\n PID=%s", s(r.IconPath[1]), s(r.IconPath[0]));
            break;
        case 24:
            d.text = FormatText("Nelka-IP: %s; %s", s(r.IconPath[0]), s(r.IconPath[3]));
            break;
        case 25:
            d.text = FormatText("ONVIF-камера:%s", s(r.IconPath[0]));
            break;
        case 26:
        case 29: {
            const char* unit = r.Type == 26 ? "Brisa-М/Tavel-М " : "Ombra/Ombra-М ";
            d.text = withChannel(r, unit, FormatText(" БОД:%d", r.Num1));
            d.integration = true;
            break;
        }
        case 27:
            d.text = r.UdpUse ? withChannel(r, "Brisa-М/Tavel-М ", FormatText(" БОД:%d Участок:%d ", r.Num1, r.Num2 / 100))
                              : withChannel(r, "Brisa-М/Tavel-М ", FormatText(" БОД:%d Участок:%d", r.Num1, r.Num2 / 100));
            break;
        case 30:
            d.text = withChannel(r, "Ombra/Ombra-М ", FormatText(" БОД:%d Участок:%d", r.Num1, r.Num2 / 100));
            break;
        case 28:
        case 31: {
            // Num2 packs two numbers: the hundreds are the section and the remainder is the
            // detector counted from 0. 305 therefore shows section 3, detector 6.
            const std::string tail = FormatText(" БОД:%d Участок:%d ДД:%d", r.Num1, r.Num2 / 100, r.Num2 % 100 + 1);
            if (r.Type == 28)
                d.text = withChannel(r, r.UdpUse ? "Brisa-М/Tavel-М " : "Brisa-М/Tavel-М  ", tail);
            else
                d.text = withChannel(r, "Ombra/Ombra-М ", r.UdpUse ? tail : tail + " ");
            d.integration = true;
            break;
        }
        case 32:
            d.text = FormatText("DevLine-камера:%d Поток:%d", r.Num1, r.OutType);
            break;
        case 200:
            d.text = FormatText("Сетевое устр-во:%s", s(r.IconPath[0]));
            break;
        default:
            break;
    }
    return d;
}

std::string SetupIconName(const ini::ObjectRecord& r, bool ulmenM) {
    int type = r.Type;
    // The renumbering works on a local copy, so the record keeps type 3 or 4 and only the icon
    // name differs. A type 4 record with Num3 5 goes in as 43 and is written as 44 with 2.
    if (ulmenM && type == 3) type = 33;
    if (ulmenM && type == 4) type = 43;  // iconName writes 43 with Num3 4..6 as 44 with Num3 - 3
    return areas::iconName(type, r.Num1, r.Num2, r.Num3);
}

areas::IconAddress ReportedObject(std::string_view iconNameText, bool ulmenM) {
    areas::IconAddress a = areas::parseIconName(iconNameText);
    if (ulmenM) {
        // Undoes both steps for outputs: 44 with num3 2 becomes type 4 with num3 5. Type 43 needs
        // only its type restored, because its number was never shifted.
        if (a.type == 44) {
            a.type = 4;
            a.num3 += 3;
        } else if (a.type == 33) {
            a.type = 3;
        } else if (a.type == 43) {
            a.type = 4;
        }
    }
    return a;
}

ObjectDescription ReportSelection(areas::TOutObj* cfg, SetupObject& obj, int edition, const PanelTexts& t,
                                  int tabloPort, bool ulmenM) {
    ObjectDescription d = DescribeObject(obj.rec, edition, t, tabloPort);
    // Done ahead of the early return, so the record changes even when there is no mailbox, and
    // ahead of storeFlag, so the report carries the cleared value.
    if (obj.rec.Type == 28 || obj.rec.Type == 31) obj.rec.IconVisible = false;
    if (!cfg || obj.rec.Type == 200) return d;
    areas::beginTextWrite(*cfg);
    areas::writeText(cfg->IconName, SetupIconName(obj.rec, ulmenM));
    areas::writeText(cfg->IconPath, obj.rec.IconPath[0]);
    // A group's description already contains its name, so the name goes out alone; other types get
    // the description in brackets after it.
    areas::writeText(cfg->StatusText, obj.rec.Type <= 0 ? obj.rec.Name : obj.rec.Name + " (" + d.text + ")");
    areas::endTextWrite(*cfg);
    areas::storeCode(cfg->ImageIndex, obj.ImageIndex);
    areas::storeFlag(cfg->IconVisible, obj.rec.IconVisible ? 1 : 0);
    // Stored last because the code announces the report: a reader that sees it must find the texts
    // and numbers already in place.
    areas::storeCode(cfg->Command, areas::kCmdSelectIcon);
    return d;
}

void WriteIconReport(areas::TOutObj& cfg, int command, const SetupObject& obj, bool ulmenM) {
    areas::beginTextWrite(cfg);
    areas::writeText(cfg.IconName, SetupIconName(obj.rec, ulmenM));
    // Only a creation carries the texts, picture and visibility. For other commands the name
    // identifies the icon, and the remaining fields keep what an earlier report left there.
    if (command == areas::kCmdCreateIcon) {
        areas::writeText(cfg.StatusText, obj.rec.Name);
        areas::writeText(cfg.IconPath, obj.rec.IconPath[0]);
    }
    areas::endTextWrite(cfg);
    if (command == areas::kCmdCreateIcon) {
        areas::storeCode(cfg.ImageIndex, obj.ImageIndex);
        areas::storeFlag(cfg.IconVisible, obj.rec.IconVisible ? 1 : 0);
    }
    areas::storeCode(cfg.Command, command);
}

void CfgTimerStep(areas::TOutObj& cfg, const areas::TOutObj& plan, bool ulmenM, const ReportHandler& select) {
    const int32_t p = areas::loadCode(plan.Command);
    const int32_t c = areas::loadCode(cfg.Command);
    // Equal codes end an exchange, so the own slot is freed. When both are already kCmdNone this
    // only writes the same value again.
    if (p == c) {
        areas::storeCode(cfg.Command, areas::kCmdNone);
        return;
    }
    if (p != areas::kReportIconClick && p != areas::kReportIconMoved) return;
    // The generation is taken before the texts are read and checked afterwards, so a name caught
    // halfway through a write is discarded. That return leaves the own code alone, and the next
    // tick tries the same report again.
    const uint16_t gen = areas::textGeneration(plan);
    const std::string name = areas::readText(plan.IconName);
    const int x = areas::loadCode(plan.X);
    const int y = areas::loadCode(plan.Y);
    if (!areas::textsConsistent(plan, gen)) return;
    const areas::IconAddress a = ReportedObject(name, ulmenM);
    // A name that gives no positive type is not passed on but is still acknowledged. The
    // acknowledgement comes after select and overwrites any code the handler stored in cfg.
    if (a.type > 0 && select) select(a, p == areas::kReportIconMoved, x, y);
    areas::storeCode(cfg.Command, areas::kCmdAcknowledge);
}

}  // namespace kavox::setup
