#include "common/markup_text.h"

#include "common/shown_text.h"

namespace tarnvale {

std::string markup_text(std::string_view text) {
    // Shown first: control characters as U+XXXX, bytes that are no UTF-8 as
    // \xNN (common/shown_text.h). Of what is left, XML 1.0 admits U+FFFE and
    // U+FFFF in no form at all.
    const std::string shown = shown_lines(text);
    std::string out;
    out.reserve(shown.size());
    for (std::string_view rest = shown; !rest.empty();) {
        if (rest.starts_with("\xEF\xBF\xBE") || rest.starts_with("\xEF\xBF\xBF")) {
            out += rest[2] == '\xBE' ? "U+FFFE" : "U+FFFF";
            rest.remove_prefix(3);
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
