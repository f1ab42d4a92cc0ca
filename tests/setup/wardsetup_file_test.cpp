// File Open and Save of the configurator's window, offscreen, with the faults an installer meets:
// a file from another installation without its kavox.key (passwords kept, Open says so once), a
// file that is no configuration (refused before the open document changes, in Russian), a damaged
// file (opened, and Open says what it found), unsaved changes (Open asks first), a save
// into a folder that cannot be written, the description line after a deletion, the port lists
// and the tree as Open leaves it.
#include "common/inifile.h"
#include "common/installkey.h"
#include "common/prompt.h"
#include "setup/selection.h"
#include "setup/ui/mainform.h"
#include "tests/setup/setupwindowfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::setup;

namespace {

class WardsetupFile : public kavox::setup::testing::SetupWindowTest {
protected:
    void SetUp() override {
        SetupWindowTest::SetUp();
        SetPrompt(&shown_);
    }
    static void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    static TreeNode* add(TMainForm& form, int position, const QString& name) {
        choose(form.ComboBox16, position);
        form.Edit1->setText(name);
        const int before = form.document().tree.count();
        form.BitBtn1->click();
        return form.document().tree.count() == before + 1 ? form.document().tree.nodes().back() : nullptr;
    }
    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void operator0(operators::TSysOperatorList& list) {
        list.Count = 1;
        auto& op = list.Operators[0];
        op.FN = "Иванов";
        op.N1 = "Иван";
        op.N2 = "(null)";
        op.PW = "секрет";
    }
    // The prompts shown, in order, as caption and text.
    ScriptedPrompt shown_{ScriptedPrompt::OnUnexpected::Record};
};

}  // namespace

TEST_F(WardsetupFile, PasswordsThatThisInstallationCannotReadAreKeptAndOpenSaysSo) {
    // Written by another installation, which keeps its kavox.key.
    testsupport::TempFolder other("setup-otherinstall", testsupport::PathEnd::Slash);
    SetupDocument doc;
    NewDocument(doc, other.path, "Система");
    doc.cfg.value("MYSQL", "Password") = "база-пароль";
    operator0(doc.cfg.operators);
    std::string error;
    ASSERT_TRUE(SaveDocument(doc, other.path + "kavox.ini", other.path, &error)) << error;
    const std::string file = box_.home + "/kavox.ini";
    std::ofstream(file, std::ios::binary) << readAll(other.path + "kavox.ini");
    IniFile original;
    ASSERT_TRUE(original.load(file));

    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.chooseFile = [&](bool, const std::string&) { return file; };
    ASSERT_TRUE(form.FileOpenItemClick());
    ASSERT_EQ(shown_.asked().size(), 1u) << "Open says so once";
    const std::string note = shown_.asked()[0].text;
    EXPECT_EQ(shown_.asked()[0].caption, "Предупреждение");
    EXPECT_NE(note.find(file), std::string::npos) << note;
    EXPECT_NE(note.find("kavox.key"), std::string::npos) << note;
    EXPECT_NE(note.find("введите пароли заново"), std::string::npos) << note;
    EXPECT_TRUE(form.Edit11->text().isEmpty());
    EXPECT_FALSE(form.Edit11->placeholderText().isEmpty());
    EXPECT_EQ(form.AdvStringGrid1->item(0, 4)->text(), QStringLiteral("+")) << "the operator has a password";

    ASSERT_TRUE(form.FileSaveItemClick());
    IniFile saved;
    ASSERT_TRUE(saved.load(file));
    EXPECT_EQ(saved.readRaw("MYSQL", "Password", "-"), original.readRaw("MYSQL", "Password", "+"));
    EXPECT_EQ(saved.readRaw("Operator_0", "PW", "-"), original.readRaw("Operator_0", "PW", "+"));
    EXPECT_EQ(shown_.asked().size(), 1u);
}

TEST_F(WardsetupFile, ARefusedFileLeavesTheOpenDocumentAsItWasAndSaysWhyInRussian) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    TreeNode* group = add(form, 0, QStringLiteral("Северный участок"));
    ASSERT_NE(group, nullptr);
    form.Edit6->setText(QStringLiteral("db.local"));
    operator0(form.document().cfg.operators);
    const int nodes = form.document().tree.count();

    struct Bad {
        const char* name;
        std::string bytes;
        const char* why;
    } bad[] = {
        {"bom.ini", "\xEF\xBB\xBF[PARAMS]\r\nPlanType=2\r\n", "UTF-8"},
        {"binary.ini", std::string("[PARAMS]\r\n\0\x01\x02", 13), "не текстовый"},
        {"nosection.ini", "PlanType=2\r\n", "нет ни одного раздела"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const std::string path = box_.home + "/" + b.name;
        std::ofstream(path, std::ios::binary) << b.bytes;
        form.chooseFile = [&](bool, const std::string&) { return path; };
        const std::size_t before = shown_.asked().size();
        EXPECT_FALSE(form.FileOpenItemClick());
        ASSERT_EQ(shown_.asked().size(), before + 1);
        const PromptRequest& r = shown_.asked().back();
        EXPECT_EQ(r.caption, "Ошибка");
        EXPECT_NE(r.text.find("Файл " + path + " не является файлом конфигурации"), std::string::npos) << r.text;
        EXPECT_NE(r.text.find(b.why), std::string::npos) << r.text;
        EXPECT_EQ(form.document().tree.count(), nodes);
        ASSERT_EQ(form.ObjTree->topLevelItem(0)->childCount(), 1);
        EXPECT_EQ(form.ObjTree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Северный участок"));
        EXPECT_EQ(form.Edit6->text(), QStringLiteral("db.local"));
        EXPECT_EQ(form.document().cfg.operators.Count, 1);
    }

    // A file cut short is a configuration: it opens, its missing keys at their defaults (once the
    // installer agrees to drop the changes made above).
    const std::string cut = box_.home + "/cut.ini";
    std::ofstream(cut, std::ios::binary) << "[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nHost=cut.local\r\nPo";
    form.chooseFile = [&](bool, const std::string&) { return cut; };
    shown_.expect("Изменения текущей конфигурации не сохранены.\n\nОткрыть файл " + cut +
                      "? Несохранённые изменения будут потеряны.",
                  PromptButton::Yes);
    const std::size_t before = shown_.asked().size() + 1;
    EXPECT_TRUE(form.FileOpenItemClick());
    EXPECT_EQ(shown_.asked().size(), before);
    EXPECT_EQ(form.Edit6->text(), QStringLiteral("cut.local"));
    EXPECT_EQ(form.document().tree.count(), 1);

    // Saving into a folder that cannot be written (a path below a regular file) says so in Russian.
    std::ofstream(box_.home + "/plain", std::ios::binary) << "x";
    const std::string nowhere = box_.home + "/plain/kavox.ini";
    form.chooseFile = [&](bool, const std::string&) { return nowhere; };
    EXPECT_FALSE(form.FileSaveItemClick());
    ASSERT_EQ(shown_.asked().size(), before + 1);
    EXPECT_EQ(shown_.asked().back().text, "Файл конфигурации не сохранён:\n" + nowhere + "\nПапка не найдена.");
}

TEST_F(WardsetupFile, AfterDeletionTheDescriptionLineDescribesTheNodeSelectedNow) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    TreeNode* first = add(form, 0, QStringLiteral("Первая"));
    ASSERT_NE(first, nullptr);
    form.selectNode(form.document().tree.root());
    TreeNode* second = add(form, 0, QStringLiteral("Вторая"));
    ASSERT_NE(second, nullptr);
    form.selectNode(second);
    const QString deleted = form.StaticText1->text();
    ASSERT_FALSE(deleted.isEmpty());

    form.BitBtn2->click();
    TreeNode* now = form.document().tree.selected();
    ASSERT_NE(now, nullptr);
    ASSERT_NE(form.ObjTree->currentItem(), nullptr);
    EXPECT_EQ(form.ObjTree->currentItem()->text(0).toStdString(), now->obj.rec.Name);
    EXPECT_EQ(form.StaticText1->text().toStdString(),
              DescribeObject(now->obj.rec, form.Edition, PanelTexts{}, 0).text);
    EXPECT_NE(form.StaticText1->text(), deleted);
}

// Every port list offers only ports its key keeps: the last one offered, saved and reopened, is
// shown again without a word. A Lomar port above COM4 in a file is said and read as off.
TEST_F(WardsetupFile, PortListsOfferOnlyWhatTheirKeySurvives) {
    struct List {
        QComboBox* TMainForm::*box;
        const char* section;
        const char* key;  // the Kavo list selects a line: its key is that line's speed
        int last;
    };
    const List lists[] = {
        {&TMainForm::ComboBox4, "Kavo", "KavoPortSpeed99", 99},
        {&TMainForm::ComboBox14, "ULMEN", "UlmenM_PortNum1", 99},
        {&TMainForm::ComboBox5, "ULMEN", "UlmenM_PortNum2", 99},
        {&TMainForm::ComboBox21, "ULMEN", "UlmenM_PortNum3", 99},
        {&TMainForm::ComboBox22, "ULMEN", "UlmenM_PortNum4", 99},
        {&TMainForm::ComboBox7, "LOMAR", "Port", 4},
        {&TMainForm::ComboBox10, "VOSKEL", "Port", 99},
        {&TMainForm::ComboBox12, "ADAM4068", "Port", 99},
        {&TMainForm::ComboBox24, "TABLO", "Port", 99},
    };
    const std::string file = box_.home + "/kavox.ini";
    for (const List& l : lists) {
        SCOPED_TRACE(std::string(l.section) + " " + l.key);
        {
            TMainForm form;
            ASSERT_TRUE(form.FormCreate());
            QComboBox* box = form.*l.box;
            ASSERT_EQ(box->count(), l.last + 1);
            EXPECT_EQ(box->itemText(l.last), QStringLiteral("COM%1").arg(l.last));
            choose(box, l.last);
            if (l.box == &TMainForm::ComboBox4) choose(form.ComboBox18, 1);  // 9600 is written
            form.chooseFile = [&](bool, const std::string&) { return file; };
            ASSERT_TRUE(form.FileSaveItemClick());
        }
        IniFile saved;
        ASSERT_TRUE(saved.load(file));
        EXPECT_EQ(saved.readString(l.section, l.key, ""), l.box == &TMainForm::ComboBox4 ? "9600" : std::to_string(l.last));
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        form.chooseFile = [&](bool, const std::string&) { return file; };
        ASSERT_TRUE(form.FileOpenItemClick());
        if (l.box == &TMainForm::ComboBox4) choose(form.ComboBox4, l.last);
        EXPECT_EQ((form.*l.box)->currentIndex(), l.last);
        if (l.box == &TMainForm::ComboBox4) {
            EXPECT_EQ(form.ComboBox18->currentIndex(), 1);
        }
    }
    EXPECT_TRUE(shown_.asked().empty()) << shown_.asked().front().text;

    std::ofstream(file, std::ios::binary) << "[LOMAR]\r\nPort=6\r\n";
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.chooseFile = [&](bool, const std::string&) { return file; };
    ASSERT_TRUE(form.FileOpenItemClick());
    ASSERT_EQ(shown_.asked().size(), 1u);
    EXPECT_NE(shown_.asked()[0].text.find("[LOMAR] Port: 6 → 0"), std::string::npos) << shown_.asked()[0].text;
    EXPECT_EQ(form.ComboBox7->currentIndex(), 0);
}

TEST_F(WardsetupFile, OpenLeavesTheTreeCollapsed) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    TreeNode* group = add(form, 0, QStringLiteral("Группа"));
    ASSERT_NE(group, nullptr);
    add(form, 0, QStringLiteral("Вложенная"));
    const std::string file = box_.home + "/kavox.ini";
    form.chooseFile = [&](bool, const std::string&) { return file; };
    ASSERT_TRUE(form.FileSaveItemClick());
    ASSERT_TRUE(form.FileOpenItemClick());
    QTreeWidgetItem* root = form.ObjTree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->isExpanded());
    EXPECT_EQ(form.ObjTree->currentItem(), root);
}

TEST_F(WardsetupFile, ADamagedFileOpensAndOpenSaysWhatItFoundInOneBox) {
    // Cut short after two of five objects, one of them at a Kavo address above 101, and saved by an
    // editor in UTF-8 without a byte-order mark.
    const std::string file = box_.home + "/damaged.ini";
    std::ofstream(file, std::ios::binary)
        << "[ULMEN]\r\nVersion=2\r\n[TREE]\r\nCount=5\r\n[Obj_1]\r\nType=0\r\nLevel=1\r\nName=Северный участок\r\n"
           "[Obj_2]\r\nType=1\r\nNum1=102\r\nNum3=4\r\nLevel=2\r\nName=Мирта\r\n";
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.chooseFile = [&](bool, const std::string&) { return file; };
    ASSERT_TRUE(form.FileOpenItemClick());
    ASSERT_EQ(shown_.asked().size(), 1u) << "one box";
    const PromptRequest& r = shown_.asked()[0];
    EXPECT_EQ(r.caption, "Предупреждение");
    EXPECT_EQ(r.icon, PromptIcon::Warning);
    for (const std::string part :
         {"Файл конфигурации " + file + " повреждён.",
          std::string("указано объектов: 5, из них без своего раздела или с пустым разделом: 3 (первый — [Obj_3])"),
          std::string("адресом вне таблиц устройств (например, адрес Kavo больше 101): 1 (первый — [Obj_2])"),
          std::string("не в кодировке Windows-1251 (похоже, в UTF-8)"),
          std::string("Восстановите файл из резервной копии или проверьте объекты и сохраните конфигурацию заново.")})
        EXPECT_NE(r.text.find(part), std::string::npos) << r.text;
    EXPECT_EQ(form.document().tree.count(), 6) << "the reader refuses nothing: the root and five objects";

    // Saved again, the file has every section; the address stays outside, and the names keep the
    // bytes they were read with (still UTF-8).
    form.chooseFile = [&](bool, const std::string&) { return box_.home + "/kavox.ini"; };
    ASSERT_TRUE(form.FileSaveItemClick());
    ASSERT_TRUE(form.FileOpenItemClick());
    ASSERT_EQ(shown_.asked().size(), 2u);
    const std::string again = shown_.asked()[1].text;
    EXPECT_NE(again.find("(первый — [Obj_2])"), std::string::npos) << again;
    EXPECT_EQ(again.find("[TREE]"), std::string::npos) << again;
    EXPECT_NE(again.find("UTF-8"), std::string::npos) << again;
}

TEST_F(WardsetupFile, OpenAsksBeforeItReplacesUnsavedChanges) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    ASSERT_NE(add(form, 0, QStringLiteral("Склад")), nullptr);
    const std::string file = box_.home + "/kavox.ini";
    form.chooseFile = [&](bool, const std::string&) { return file; };
    ASSERT_TRUE(form.FileSaveItemClick());
    ASSERT_TRUE(form.FileOpenItemClick()) << "nothing unsaved after a save";
    ASSERT_TRUE(form.FileOpenItemClick()) << "nothing unsaved after an open";
    ASSERT_TRUE(shown_.asked().empty());
    const QString savedHost = form.Edit6->text();

    // Typed after the open: a group and a host. A "No" keeps them.
    ASSERT_NE(add(form, 0, QStringLiteral("Новая группа")), nullptr);
    form.Edit6->setText(QStringLiteral("typed.local"));
    const std::string question = "Изменения текущей конфигурации не сохранены.\n\nОткрыть файл " + file +
                                 "? Несохранённые изменения будут потеряны.";
    shown_.expect(question, PromptButton::No, "Предупреждение");
    EXPECT_FALSE(form.FileOpenItemClick());
    EXPECT_EQ(form.document().tree.count(), 3);
    EXPECT_EQ(form.Edit6->text(), QStringLiteral("typed.local"));
    // "Yes" opens the file.
    shown_.expect(question, PromptButton::Yes, "Предупреждение");
    EXPECT_TRUE(form.FileOpenItemClick());
    EXPECT_EQ(form.document().tree.count(), 2);
    EXPECT_EQ(form.Edit6->text(), savedHost);
    ASSERT_EQ(shown_.asked().size(), 2u);
    EXPECT_EQ(shown_.asked()[0].buttons, kButtonsYesNo);
    EXPECT_EQ(shown_.asked()[0].defaultButton, PromptButton::No);
    EXPECT_TRUE(shown_.failures().empty());
}

// The same file in a folder whose kavox.key is another one: Open says so once, as for a missing
// key, the fields are "не прочитан", and Save writes every password back as stored with the check
// it came with; a password typed anew gets this folder's key and check, the others stay A's.
TEST_F(WardsetupFile, PasswordsOfAnotherInstallationsKeyAreToldAndKeptAsForAMissingKey) {
    testsupport::TempFolder other("setup-otherkey", testsupport::PathEnd::Slash);
    SetupDocument doc;
    NewDocument(doc, other.path, "Система");
    doc.cfg.value("MYSQL", "Password") = "база-пароль";
    operator0(doc.cfg.operators);
    doc.cfg.operators.Count = 2;
    doc.cfg.operators.Operators[1] = {"Петров", "Пётр", "(null)", "тайна", {}, {}};
    std::string error, keyA, keyB;
    ASSERT_TRUE(SaveDocument(doc, other.path + "kavox.ini", other.path, &error)) << error;
    ASSERT_TRUE(LoadScrambleKey(other.path, keyA, &error)) << error;
    ASSERT_TRUE(EnsureScrambleKey(box_.home + "/", keyB, &error)) << error;
    ASSERT_NE(ScrambleKeyCheck(keyA), ScrambleKeyCheck(keyB));
    const std::string file = box_.home + "/kavox.ini";
    std::ofstream(file, std::ios::binary) << readAll(other.path + "kavox.ini");
    IniFile original;
    ASSERT_TRUE(original.load(file));

    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.chooseFile = [&](bool, const std::string&) { return file; };
    ASSERT_TRUE(form.FileOpenItemClick());
    ASSERT_EQ(shown_.asked().size(), 1u) << "Open says so once";
    EXPECT_EQ(shown_.asked()[0].caption, "Предупреждение");
    EXPECT_NE(shown_.asked()[0].text.find("ключом другой установки"), std::string::npos) << shown_.asked()[0].text;
    EXPECT_NE(shown_.asked()[0].text.find("пароли операторов (2)"), std::string::npos) << shown_.asked()[0].text;
    EXPECT_TRUE(form.Edit11->text().isEmpty()) << "not unscrambled into a wrong password";
    EXPECT_EQ(form.Edit11->placeholderText(), QStringLiteral("не прочитан"));
    EXPECT_EQ(form.AdvStringGrid1->item(0, 4)->text(), QStringLiteral("+"));

    ASSERT_TRUE(form.FileSaveItemClick());
    IniFile saved;
    ASSERT_TRUE(saved.load(file));
    for (const auto& [section, key] : {std::pair{"MYSQL", "Password"}, {"Operator_0", "PW"}, {"Operator_1", "PW"}}) {
        EXPECT_EQ(saved.readRaw(section, key, "-"), original.readRaw(section, key, "+")) << section;
        EXPECT_EQ(saved.readRaw(section, ini::CheckKeyOf(key), "-"), ScrambleKeyCheck(keyA)) << section;
    }

    // One operator password typed anew: that one is this folder's, the rest stay as they were.
    auto& ops = form.document().cfg.operators;
    ASSERT_EQ(ops.Count, 2);
    ops.Operators[1].PW = "новый";
    ops.Operators[1].PWKept.clear();
    ops.Operators[1].PWKeptCheck.clear();
    ASSERT_TRUE(form.FileSaveItemClick());
    ASSERT_TRUE(saved.load(file));
    EXPECT_EQ(saved.readRaw("Operator_0", "PW", "-"), original.readRaw("Operator_0", "PW", "+"));
    EXPECT_EQ(saved.readRaw("Operator_0", "PWCheck", "-"), ScrambleKeyCheck(keyA));
    EXPECT_EQ(saved.readRaw("Operator_1", "PWCheck", "-"), ScrambleKeyCheck(keyB));
    EXPECT_EQ(shown_.asked().size(), 1u);
}
