#include "common/markup_text.h"

#include "common/utf8_text.h"

namespace tarnvale {

namespace {

// C0 controls but tab, line feed and carriage return, and U+FFFE and U+FFFF:
// the characters XML 1.0 admits in no form at all. Returns the length of
// the one at the start of text, or 0.
std::size_t forbidden_length(std::string_view text) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return 1;
    if (text.starts_with("\xEF\xBF\xBE") || text.starts_with("\xEF\xBF\xBF")) return 3;
    return 0;
}

}  // namespace

std::string markup_text(std::string_view text) {
    const std::string valid = utf8_text(text);
    std::string out;
    out.reserve(valid.size());
    for (std::string_view rest = valid; !rest.empty();) {
        if (const std::size_t forbidden = forbidden_length(rest)) {
            for (std::size_t i = 0; i < forbidden; ++i)
                out += byte_text(static_cast<unsigned char>(rest[i]));
            rest.remove_prefix(forbidden);
            continue;
        }
        switch (rest[0]) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += rest[0];
        }
        rest.remove_prefix(1);
    }
    return out;
}

}  // namespace tarnvale
