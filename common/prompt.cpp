/*
 * Routes a program's questions to whichever prompt is installed, and supplies two prompts that
 * need no user: one writes to standard error, the other appends JSON lines to a file. The
 * shorthands pack their arguments into a request and hand it to the current prompt, looked up
 * afresh on each call. Both of these prompts let AutomaticAnswer choose the button, then record
 * the box with that answer. The installed pointer is atomic but not owned, so its object must
 * outlive its use here.
 */
#include "common/prompt.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kavox {
namespace {

// Built-in prompt of a program that installed none: the box goes to standard error.
class StderrPrompt : public Prompt {
public:
    PromptButton ask(const PromptRequest& request) override {
        const PromptButton answer = AutomaticAnswer(request);
        std::fprintf(stderr, "[%s] %s: %s -> %s\n", IconName(request.icon), request.caption.c_str(),
                     request.text.c_str(), ButtonName(answer));
        return answer;
    }
};

StderrPrompt g_stderrPrompt;
std::atomic<Prompt*> g_prompt{nullptr};

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is malformed.
std::size_t utf8SequenceLength(const std::string& s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t cp;
    if (b0 < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they are left out; a lead byte
    // above 0xF4 would give a code point past U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off by the end of the text counts as malformed
    // and is not read past.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC, the euro
        // sign.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are malformed.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

Prompt& GetPrompt() {
    // Loaded once, so the test and the dereference see the same pointer even if SetPrompt runs in
    // between.
    Prompt* p = g_prompt.load();
    return p ? *p : g_stderrPrompt;
}

void SetPrompt(Prompt* prompt) { g_prompt.store(prompt); }

PromptButton ShowPrompt(const std::string& text, const std::string& caption, PromptIcon icon,
                        PromptButtons buttons, PromptButton defaultButton) {
    PromptRequest request;
    request.text = text;
    request.caption = caption;
    request.icon = icon;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return GetPrompt().ask(request);
}

void ShowNotice(const std::string& text, const std::string& caption, PromptIcon icon) {
    PromptRequest request;
    request.text = text;
    request.caption = caption;
    request.icon = icon;
    GetPrompt().notify(request);
}

std::vector<PromptButton> ButtonsInOrder(PromptButtons buttons) {
    // This table, not the bit values, decides the display order: Cancel is bit 1 yet comes last.
    static constexpr PromptButton kOrder[] = {PromptButton::Ok,    PromptButton::Yes,    PromptButton::No,
                                              PromptButton::Abort, PromptButton::Retry,  PromptButton::Ignore,
                                              PromptButton::Cancel};
    std::vector<PromptButton> out;
    for (PromptButton b : kOrder)
        if (HasButton(buttons, b)) out.push_back(b);
    return out;
}

PromptButton AutomaticAnswer(const PromptRequest& request) {
    const PromptButtons set = request.buttons;
    if (request.defaultButton != PromptButton::None && HasButton(set, request.defaultButton))
        return request.defaultButton;
    // Abort and Retry are not in this list: a box of Abort, Retry and Ignore without a default
    // gives Ignore, and Retry with Cancel gives Cancel. A box of just Abort and Retry reaches the
    // fallback below and gets Abort; an empty set gets None.
    for (PromptButton b : {PromptButton::Ok, PromptButton::Yes, PromptButton::Ignore, PromptButton::Cancel,
                           PromptButton::No})
        if (HasButton(set, b)) return b;
    const auto all = ButtonsInOrder(set);
    return all.empty() ? PromptButton::None : all.front();
}

const char* ButtonName(PromptButton button) {
    switch (button) {
        case PromptButton::Ok: return "OK";
        case PromptButton::Cancel: return "Cancel";
        case PromptButton::Abort: return "Abort";
        case PromptButton::Retry: return "Retry";
        case PromptButton::Ignore: return "Ignore";
        case PromptButton::Yes: return "Yes";
        case PromptButton::No: return "No";
        case PromptButton::None: break;
    }
    return "";
}

const char* IconName(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information: return "information";
        case PromptIcon::Warning: return "warning";
        case PromptIcon::Error: return "error";
        case PromptIcon::Question: return "question";
        case PromptIcon::None: break;
    }
    return "none";
}

std::string JsonString(const std::string& utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            const std::size_t len = utf8SequenceLength(utf8, i);
            if (len == 0) {
                out += "\\ufffd";
                // Only one byte is skipped, so decoding resumes at the very next one: E2 82
                // followed by A comes out as two replacement characters and then A.
                ++i;
            } else {
                out.append(utf8, i, len);
                i += len;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string PromptToJson(const PromptRequest& request, PromptButton answer) {
    std::string out = "{\"caption\":" + JsonString(request.caption) + ",\"text\":" + JsonString(request.text) +
                      ",\"icon\":\"" + IconName(request.icon) + "\",\"buttons\":[";
    bool first = true;
    for (PromptButton b : ButtonsInOrder(request.buttons)) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += ButtonName(b);
        out += '"';
    }
    out += "],\"answer\":\"";
    out += ButtonName(answer);
    out += "\"}";
    return out;
}

PromptButton LogPrompt::ask(const PromptRequest& request) {
    const PromptButton answer = AutomaticAnswer(request);
    const std::string line = PromptToJson(request, answer) + "\n";
    // One write on an O_APPEND descriptor, so lines of several processes never interleave.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    bool written = false;
    if (fd >= 0) {
        ssize_t n;
        // A write that fails with EINTR has written nothing and is repeated. A short write is not
        // continued, since a second call could land after another process's line; it counts as not
        // written.
        do {
            n = ::write(fd, line.data(), line.size());
        } while (n < 0 && errno == EINTR);
        written = n == static_cast<ssize_t>(line.size());
        ::close(fd);
    }
    if (!written) std::fprintf(stderr, "prompt log %s: cannot append: %s\n", path_.c_str(), std::strerror(errno));
    // The answer was fixed before the file was touched, so a failed append doesn't change what the
    // caller gets.
    return answer;
}

std::unique_ptr<Prompt> PromptFromEnvironment() {
    // Unset and empty both give null. The file is not opened here but at each ask, and the caller
    // must keep the result alive while it is installed.
    const char* path = std::getenv("KAVOX_PROMPT_LOG");
    if (!path || !*path) return nullptr;
    return std::make_unique<LogPrompt>(path);
}

}  // namespace kavox
