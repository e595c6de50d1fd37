// Text for SVG and HTML written by the tools (the stand-in's picture of the
// damage numbers, the balance report): always well-formed UTF-8 (see
// utf8_text.h), the characters markup gives a meaning to in text and in
// quoted attributes escaped, and the control characters XML forbids even as
// references shown as \xNN, so names and titles from a script, a roster or a
// command line can never break the page.
#pragma once

#include <string>
#include <string_view>

namespace tarnvale {

std::string markup_text(std::string_view text);

}  // namespace tarnvale
