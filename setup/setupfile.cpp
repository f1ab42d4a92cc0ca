/*
 * Creates, opens and saves the configurator's document, and derives tree pictures and port owners
 * from its settings. Opening checks the raw bytes, parses them, builds a complete new document and
 * only then replaces the caller's. While a document is being edited its objects live in the tree;
 * ToConfig flattens them back into a list with levels, and both SaveDocument and DocumentImage go
 * through it. BuildTreeByLevels is the reverse step and relies on the order and Level values that
 * ToConfig writes.
 */
#include "setup/setupfile.h"

#include "common/inifile.h"
#include "common/installkey.h"
#include "setup/typecatalog.h"

#include <algorithm>
#include <cerrno>

namespace kavox::setup {

SubsystemPorts PortsOf(const ini::KavoxIni& cfg) {
    SubsystemPorts p;
    // Any version other than 2, a missing one included, counts as 1, so later code has just two
    // cases to handle.
    p.ulmenVersion = cfg.integer("ULMEN", "Version") == 2 ? 2 : 1;
    for (int c = 0; c < 4; ++c)
        p.ulmenPort[c] = cfg.integer("ULMEN", "UlmenM_PortNum" + std::to_string(c + 1));
    p.lomarPort = cfg.integer("LOMAR", "Port");
    p.voskelPort = cfg.integer("VOSKEL", "Port");
    p.adamPort = cfg.integer("ADAM4068", "Port");
    p.tabloPort = cfg.integer("TABLO", "Port");
    p.videoMode = cfg.integer("LOMARMTV", "Use");
    return p;
}

int TreePictureOf(const ini::ObjectRecord& r, const SubsystemPorts& ports) {
    switch (r.Type) {
        case 0:
            return 4;
        case 3:
        case 4: {
            // Version 2 has a port per channel, so Num1 3 looks at ulmenPort[2]; version 1 uses
            // the first port for every object. The range test must come before the array access,
            // since Num1 is record data.
            const int ch = ports.ulmenVersion == 2 ? r.Num1 : 1;
            return ch >= 1 && ch <= 4 && ports.ulmenPort[ch - 1] > 0 ? 7 : 6;
        }
        case 41:
            return ports.ulmenPort[1] > 0 ? 9 : 8;
        case 5:
            return ports.lomarPort > 0 ? 9 : 8;
        case 51:
            return ports.videoMode > 0 ? 9 : 8;
        case 6:
            return ports.voskelPort > 0 ? 9 : 8;
        case 7:
            return ports.adamPort > 0 ? 7 : 6;
        case 71:
            return ports.tabloPort > 0 ? 15 : 6;
        case 24:
        case 25:
        case 32:
        case 42:
            return 11;
        case 200:
            return 16;
        default:
            if (HasLinePort(r.Type) || r.Type == 14 || r.Type == 15 || r.Type == 16 || r.Type == 17 || r.Type == 100)
                return 7;
            return 4;
    }
}

void NewDocument(SetupDocument& doc, const std::string& folder, const std::string& rootName) {
    doc.cfg = ini::NewConfig(folder);
    doc.tree.reset(rootName);
    doc.portOwner.fill(kPortFree);
}

ini::KavoxIni ToConfig(const SetupDocument& doc) {
    ini::KavoxIni cfg = doc.cfg;
    cfg.objects.clear();
    for (TreeNode* n : doc.tree.nodes()) {
        if (n == doc.tree.root()) continue;
        ini::ObjectRecord r = n->obj.rec;
        // The level is taken from the node's present place, because the value in the record may
        // date from before the node was moved. Reading back places objects by this number alone.
        r.Level = n->depth();
        cfg.objects.push_back(std::move(r));
    }
    cfg.setInteger("TREE", "Count", static_cast<long long>(cfg.objects.size()));
    return cfg;
}

namespace {

// Why a file could not be written, from the error the failed call left.
std::string WriteFailureReason(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return "Папка не найдена.";
        case EACCES:
        case EPERM:
            return "Нет прав на запись в папку.";
        case EROFS:
            return "Папка доступна только для чтения.";
        case ENOSPC:
        case EDQUOT:
            return "На диске нет места.";
        default:
            return "Ошибка записи (код " + std::to_string(err) + ").";
    }
}

}  // namespace

bool SaveDocument(const SetupDocument& doc, const std::string& path, const std::string& keyFolder, std::string* error) {
    std::string problem;
    // Cleared first so that an error left by some earlier call is not reported as the cause. It is
    // copied right after the failure, before the string building below can change it.
    errno = 0;
    if (ini::SaveConfig(ToConfig(doc), path, keyFolder, &problem)) return true;
    const int err = errno;
    if (error) *error = "Файл конфигурации не сохранён:\n" + path + "\n" + WriteFailureReason(err);
    return false;
}

void BuildTreeByLevels(SetupTree& tree, const std::vector<ini::ObjectRecord>& objects, const SubsystemPorts& ports) {
    TreeNode* last = tree.root();
    for (const ini::ObjectRecord& rec : objects) {
        // The lower limit keeps the climb below from reaching the root, which has no parent to
        // attach a sibling to.
        const int level = rec.Level < 1 ? 1 : rec.Level;
        TreeNode* parent;
        // A jump of several levels goes down only one. Levels 1, 3, 2 give a node at depth 1, its
        // child at depth 2, and then a sibling of that child, since 2 is not deeper than where the
        // second node really landed.
        if (level > last->depth()) {
            parent = last;
            // A group, the root included, that receives a child shows the picture of a group
            // with children.
            if (parent->obj.rec.Type == 0) parent->picture = 5;
        } else {
            TreeNode* a = last;
            while (a->depth() > level)
                a = a->parent;
            parent = a->parent;
        }
        SetupObject o;
        o.rec = rec;
        o.ImageIndex = PlanPictureOfType(rec.Type);
        last = tree.addChild(parent, std::move(o), TreePictureOf(rec, ports));
    }
    tree.select(tree.root());
}

void FillPortOwners(SetupDocument& doc) {
    doc.portOwner.fill(kPortFree);
    const SubsystemPorts p = PortsOf(doc.cfg);
    // Ports that are 0, negative or beyond the table are ignored, so unset ports need no check by
    // the caller. A later mark replaces an earlier one.
    auto mark = [&](int port, int owner) {
        if (port >= 1 && port < kPortCount) doc.portOwner[static_cast<std::size_t>(port)] = owner;
    };
    for (int c = 0; c < 4; ++c)
        mark(p.ulmenPort[c], kPortUlmen);
    mark(p.lomarPort, kPortLomar);
    mark(p.voskelPort, kPortVoskel);
    mark(p.adamPort, kPortAdam);
    mark(p.tabloPort, kPortTablo);
    // Runs last, so a port claimed by both a subsystem and a line device is shown as the line
    // device's.
    for (TreeNode* n : doc.tree.nodes())
        if (IsLineDevice(n->obj.rec.Type) && n->obj.rec.Num3 > 0) mark(n->obj.rec.Num3, kPortKavo);
}

std::string KeptPasswordsNote(const ini::KavoxIni& cfg, const std::string& path) {
    int operatorsKept = 0;
    // Count is limited to the array's size, because a value outside it would send the loop past
    // the entries.
    for (int k = 0; k < std::clamp(cfg.operators.Count, 0, operators::kMaxOperators); ++k)
        if (!cfg.operators.Operators[static_cast<std::size_t>(k)].PWKept.empty()) ++operatorsKept;
    if (cfg.keptMysqlPassword.empty() && operatorsKept == 0) return {};
    std::string which;
    if (!cfg.keptMysqlPassword.empty()) which = "пароль MySQL";
    if (operatorsKept > 0) {
        if (!which.empty()) which += " и ";
        which += "пароли операторов (" + std::to_string(operatorsKept) + ")";
    }
    // Even one operator password takes the plural wording, because its phrase is itself plural.
    const bool single = operatorsKept == 0;  // the MySQL password alone
    return "В файле " + path + " " + which + (single ? " записан" : " записаны") +
           " ключом другой установки, а её файла kavox.key в папке программы нет (здесь kavox.key другой или "
           "его нет совсем), поэтому " +
           (single ? "он не показан" : "они не показаны") + ".\n\nСкопируйте kavox.key из папки установки, которая записала этот файл, "
           "в папку программы и откройте файл снова, или введите пароли заново.\n\nПока новый пароль "
           "не введён, при сохранении каждый пароль остаётся в файле таким, как был.";
}

bool ReadDocumentFile(const std::string& path, IniFile& image, std::string* error, ini::ConfigurationFindings* findings) {
    std::string bytes;
    if (!readFile(path, bytes)) {
        if (error) *error = "Не удалось прочитать файл " + path + ".";
        return false;
    }
    // Each fault case has to set this: it is appended to the message as a C string, and a null
    // pointer there is undefined behaviour. A new ImageFault value therefore needs its own case.
    const char* why = nullptr;
    switch (ini::ConfigurationImageFault(bytes)) {
        case ini::ImageFault::None:
            image.parse(bytes);
            if (findings) *findings = ini::CheckConfiguration(image, bytes);
            return true;
        case ini::ImageFault::ByteOrderMark:
            why = "он сохранён в кодировке UTF-8 или UTF-16 (начинается с метки порядка байтов), а файл "
                  "конфигурации хранится в кодировке Windows-1251.";
            break;
        case ini::ImageFault::NulByte:
            why = "в нём есть нулевые байты, это не текстовый файл.";
            break;
        case ini::ImageFault::NoSection:
            why = "в нём нет ни одного раздела вида [ИМЯ].";
            break;
    }
    if (error) *error = "Файл " + path + " не является файлом конфигурации: " + why + "\n\nОткрытая конфигурация не изменена.";
    return false;
}

std::string FindingsNote(const ini::ConfigurationFindings& findings, const std::string& path) {
    if (!findings.any()) return {};
    return ini::ConfigurationFindingsText(findings, path) + "\n\n" + ini::kRestoreAdviceSetup;
}

std::string DocumentImage(const SetupDocument& doc) {
    return ini::BuildImage(ToConfig(doc), {}).toBytes();
}

std::string UnsavedChangesQuestion(const std::string& path) {
    return "Изменения текущей конфигурации не сохранены.\n\nОткрыть файл " + path +
           "? Несохранённые изменения будут потеряны.";
}

bool OpenDocument(SetupDocument& doc, const std::string& path, const std::string& folder, const std::string& rootName,
                  const std::string& keyFolder, std::string* error, std::string* warning) {
    IniFile ini;
    if (!ReadDocumentFile(path, ini, error)) return false;
    LoadDocument(doc, ini, path, folder, rootName, keyFolder, warning);
    return true;
}

void LoadDocument(SetupDocument& doc, const IniFile& ini, const std::string& path, const std::string& folder,
                  const std::string& rootName, const std::string& keyFolder, std::string* warning) {
    std::string key;
    LoadScrambleKey(keyFolder, key);
    // Everything is built in a separate document and moved over at the end, so an exception on the
    // way leaves doc as it was.
    SetupDocument fresh;
    NewDocument(fresh, folder, rootName);
    fresh.cfg = ini::ReadConfig(ini, folder, key);
    if (warning) *warning = KeptPasswordsNote(fresh.cfg, path);
    // The adjustments come before PortsOf, so pictures and port owners follow the adjusted
    // settings.
    ini::ApplySetupAdjustments(fresh.cfg, folder);
    BuildTreeByLevels(fresh.tree, fresh.cfg.objects, PortsOf(fresh.cfg));
    // The tree has its own copies by now, and FillPortOwners reads line devices from the tree, so
    // it must run after the tree is built.
    fresh.cfg.objects.clear();
    FillPortOwners(fresh);
    doc.cfg = std::move(fresh.cfg);
    doc.tree = std::move(fresh.tree);
    doc.portOwner = fresh.portOwner;
}

}  // namespace kavox::setup
