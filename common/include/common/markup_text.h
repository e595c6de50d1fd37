// Text for SVG and HTML written by the tools (the stand-in's picture of the
// damage numbers, the balance report): shown as common/shown_text.h shows
// text (control characters as U+XXXX, bytes that are no UTF-8 as \xNN, line
// breaks kept), then the characters markup gives a meaning to in text and in
// quoted attributes escaped, so names and titles from a script, a roster or
// a command line can never break the page.
#pragma once

#include <string>
#include <string_view>

namespace tarnvale {

std::string markup_text(std::string_view text);

}  // namespace tarnvale
