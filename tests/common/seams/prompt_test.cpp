/*
 * Checks how message boxes are answered and recorded without a user. A request carries text,
 * caption, icon, a set of buttons and a default; AutomaticAnswer picks a button from it, and the
 * log prompt writes request and answer as one JSON line. ShowPrompt goes through the prompt
 * installed with SetPrompt, so a test must install one first and remove it before it is destroyed.
 * ScriptedPrompt instead compares each request with a prepared list and keeps a record of
 * mismatches.
 */
#include "common/prompt.h"
#include "tests/support/testfakes.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace kavox;
namespace fs = std::filesystem;

namespace {

// Text "t" and caption "c" are fixed; the script tests below rely on these values for their
// matches and mismatches.
PromptRequest request(PromptButtons buttons, PromptButton def = PromptButton::None) {
    PromptRequest r;
    r.text = "t";
    r.caption = "c";
    r.buttons = buttons;
    r.defaultButton = def;
    return r;
}

struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder("kavox-prompt") {}
};

}  // namespace

TEST(PromptJson, EscapesQuotesBackslashesAndControlsAndKeepsCyrillic) {
    // In the malformed row, 0xC3 is not followed by a continuation byte, so it alone is replaced
    // and the "(" after it is kept. The surrogate row gives three replacement marks, one for each
    // byte.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"модуля \"Настройка\"!", "\"модуля \\\"Настройка\\\"!\""},
        {"C:\\path\\", "\"C:\\\\path\\\\\""},
        {"a\nb\r\tc", "\"a\\nb\\r\\tc\""},
        {std::string("x\x01y\x1f", 4), "\"x\\u0001y\\u001f\""},
        {"\xd0\x9f\xd1\x80", "\"\xd0\x9f\xd1\x80\""},       // "Пр" kept as UTF-8
        {"a\xc3(b\xd0", "\"a\\ufffd(b\\ufffd\""},           // malformed and cut sequences
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},      // an encoded surrogate is malformed
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

TEST(PromptJson, LineHoldsTheFieldsInOrder) {
    PromptRequest r;
    r.caption = "Предупреждение";
    r.text = "Программа уже запущена!";
    r.icon = PromptIcon::Warning;
    r.buttons = kButtonsYesNoCancel;
    EXPECT_EQ(PromptToJson(r, PromptButton::Yes),
              "{\"caption\":\"Предупреждение\",\"text\":\"Программа уже запущена!\",\"icon\":\"warning\","
              "\"buttons\":[\"Yes\",\"No\",\"Cancel\"],\"answer\":\"Yes\"}");
}

TEST(PromptAnswer, DefaultButtonElseFirstOfOkYesIgnore) {
    // The default wins if the box has that button; otherwise OK, Yes and Ignore are looked for. A
    // box with none of these still gets a button it contains: Retry/Cancel gives Cancel, and a
    // lone No gives No.
    const struct {
        PromptButtons buttons;
        PromptButton def;
        PromptButton answer;
    } cases[] = {
        {kButtonsOk, PromptButton::None, PromptButton::Ok},
        {kButtonsOkCancel, PromptButton::Cancel, PromptButton::Cancel},
        {kButtonsOkCancel, PromptButton::None, PromptButton::Ok},
        {kButtonsYesNo, PromptButton::No, PromptButton::No},
        {kButtonsYesNoCancel, PromptButton::None, PromptButton::Yes},
        {kButtonsAbortRetryIgnore, PromptButton::None, PromptButton::Ignore},
        {kButtonsAbortRetryIgnore, PromptButton::Retry, PromptButton::Retry},
        {kButtonsYesNo, PromptButton::Ok, PromptButton::Yes},  // a default the box lacks is ignored
        {kButtonsRetryCancel, PromptButton::None, PromptButton::Cancel},
        {static_cast<PromptButtons>(PromptButton::No), PromptButton::None, PromptButton::No},
        {static_cast<PromptButtons>(PromptButton::Abort), PromptButton::None, PromptButton::Abort},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutomaticAnswer(request(c.buttons, c.def)), c.answer)
            << "buttons " << c.buttons << " default " << ButtonName(c.def);
}

TEST(PromptLog, EnvironmentSelectsALogThatAppendsOneLinePerPrompt) {
    TempFolder dir;
    const std::string path = dir.path + "/prompts.jsonl";
    ::setenv("KAVOX_PROMPT_LOG", path.c_str(), 1);
    // The variable is read during this call. It is unset right after, yet the prompt goes on
    // writing to the path.
    auto prompt = PromptFromEnvironment();
    ::unsetenv("KAVOX_PROMPT_LOG");
    ASSERT_NE(prompt, nullptr);
    // With the variable unset there is no log prompt, and the caller gets null.
    EXPECT_EQ(PromptFromEnvironment(), nullptr);

    // Only the raw pointer is handed over; the local variable keeps ownership and must outlive the
    // installation.
    SetPrompt(prompt.get());
    EXPECT_EQ(ShowPrompt("Сохранить?", "Вопрос", PromptIcon::Question, kButtonsYesNo, PromptButton::No),
              PromptButton::No);
    // Without a buttons argument the box has a single OK, as the second log line shows.
    EXPECT_EQ(ShowPrompt("a \"b\"", "c\\d", PromptIcon::Error), PromptButton::Ok);
    // Removes the installed pointer before the prompt is destroyed at the end of the test.
    SetPrompt(nullptr);

    std::ifstream in(path);
    std::string line1, line2, rest;
    ASSERT_TRUE(std::getline(in, line1));
    ASSERT_TRUE(std::getline(in, line2));
    // A failing third read proves that the two prompts wrote exactly two lines, the second
    // appended to the first.
    EXPECT_FALSE(std::getline(in, rest));
    EXPECT_EQ(line1,
              "{\"caption\":\"Вопрос\",\"text\":\"Сохранить?\",\"icon\":\"question\",\"buttons\":[\"Yes\",\"No\"],"
              "\"answer\":\"No\"}");
    EXPECT_EQ(line2,
              "{\"caption\":\"c\\\\d\",\"text\":\"a \\\"b\\\"\",\"icon\":\"error\",\"buttons\":[\"OK\"],"
              "\"answer\":\"OK\"}");
    // Mode 0600: the log holds the text of the prompts, and group and others get no access to it.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(PromptLog, UnwritableLogStillAnswers) {
    TempFolder dir;
    // The temporary stream closes at the end of the statement, leaving a regular file where the
    // log path needs a folder.
    std::ofstream(dir.path + "/file") << "x";
    LogPrompt prompt(dir.path + "/file/prompts.jsonl");  // below a regular file: cannot be created
    // The failed write does not reach the caller: the answer is still the automatic one, OK for
    // this box.
    EXPECT_EQ(prompt.ask(request(kButtonsOkCancel)), PromptButton::Ok);
}

TEST(ScriptedPrompt, AnswersTheScriptInOrder) {
    ScriptedPrompt prompt;
    // The optional third argument is the expected caption. The first entry demands "c", which
    // request() supplies; the second names none, so "any caption" passes below.
    prompt.expect("first", PromptButton::No, "c").expect("second", PromptButton::Ok);
    PromptRequest r = request(kButtonsYesNo);
    r.text = "first";
    EXPECT_EQ(prompt.ask(r), PromptButton::No);
    // Each ask uses up one script entry, so one of the two is left.
    EXPECT_EQ(prompt.pending(), 1u);
    r = request(kButtonsOk);
    r.text = "second";
    r.caption = "any caption";
    EXPECT_EQ(prompt.ask(r), PromptButton::Ok);
    EXPECT_EQ(prompt.pending(), 0u);
    EXPECT_TRUE(prompt.failures().empty());
    EXPECT_EQ(prompt.asked().size(), 2u);
}

TEST(ScriptedPrompt, UnexpectedOrMismatchedPromptsFail) {
    {
        ScriptedPrompt prompt;  // throwing mode
        // The mismatch is also recorded before the exception leaves, so it stays visible in
        // failures() even if the calling code catches it.
        EXPECT_THROW(prompt.ask(request(kButtonsOk)), UnexpectedPrompt);
        EXPECT_EQ(prompt.failures().size(), 1u);
    }
    {
        ScriptedPrompt prompt(ScriptedPrompt::OnUnexpected::Record);
        // The requests below carry text "t" and caption "c", so the first entry fails on its text
        // and the second on its caption.
        prompt.expect("other text", PromptButton::Ok).expect("t", PromptButton::Ok, "wrong caption");
        prompt.expect("t", PromptButton::Yes);  // the box has no Yes
        EXPECT_EQ(prompt.ask(request(kButtonsOk)), PromptButton::Ok);
        EXPECT_EQ(prompt.ask(request(kButtonsOk)), PromptButton::Ok);
        // The script says Yes, which an OK/Cancel box lacks, so the answer is OK and the mismatch
        // is recorded.
        EXPECT_EQ(prompt.ask(request(kButtonsOkCancel)), PromptButton::Ok);
        EXPECT_EQ(prompt.ask(request(kButtonsOk)), PromptButton::Ok);  // past the script
        // One failure for each ask, in order. A mismatched entry is used up too, or the second ask
        // would meet "other text" again instead of the caption mismatch.
        ASSERT_EQ(prompt.failures().size(), 4u);
        EXPECT_NE(prompt.failures()[0].find("other text"), std::string::npos);
        EXPECT_NE(prompt.failures()[1].find("wrong caption"), std::string::npos);
        EXPECT_NE(prompt.failures()[2].find("Yes"), std::string::npos);
        EXPECT_NE(prompt.failures()[3].find("unexpected"), std::string::npos);
    }
}
