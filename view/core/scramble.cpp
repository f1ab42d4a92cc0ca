#include "view/core/scramble.h"

namespace kavox::view {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isUnicodeSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::vector<char32_t> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0, min = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;  // the invalid lead byte alone; what follows is decoded anew
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

std::string EncodeUtf8(const std::vector<char32_t>& chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string scramble(std::string_view text) {
    const std::vector<char32_t> in = DecodeUtf8(text);
    constexpr std::size_t C = kScrambleColumns;
    const std::size_t R = (in.size() + C - 1) / C;
    std::vector<char32_t> out;
    out.reserve(C * R);
    for (std::size_t c = C; c-- > 0;)
        for (std::size_t i = 0; i < R; ++i) {
            const std::size_t at = c + i * C;
            out.push_back(at < in.size() ? in[at] : U' ');
        }
    return EncodeUtf8(out);
}

std::string descramble(std::string_view text) {
    const std::vector<char32_t> in = DecodeUtf8(text);
    constexpr std::size_t C = kScrambleColumns;
    const std::size_t R = in.size() / C;
    std::vector<char32_t> out;
    out.reserve(C * R);
    for (std::size_t i = 0; i < R; ++i)
        for (std::size_t c = 0; c < C; ++c)
            out.push_back(in[i + R * (C - 1 - c)]);
    std::size_t begin = 0, end = out.size();
    while (begin < end && isUnicodeSpace(out[begin]))
        ++begin;
    while (end > begin && isUnicodeSpace(out[end - 1]))
        --end;
    return EncodeUtf8(std::vector<char32_t>(out.begin() + begin, out.begin() + end));
}

}  // namespace kavox::view
