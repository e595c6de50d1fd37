// Text for SVG and HTML written by the tools (the stand-in's picture of the
// damage numbers, the balance report): the characters markup gives a meaning
// to in text and in quoted attributes, escaped, so names and titles from a script or a roster can
// never break the page.
#pragma once

#include <string>

namespace tarnvale {

inline std::string markup_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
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
                out += c;
        }
    }
    return out;
}

}  // namespace tarnvale
