// How a page lays its pictures out in a real browser: headless Chromium
// opens a copy of the page (an HTML page or an SVG picture) with a
// measuring script added, and reports every fault it finds in the text of
// every drawing (every outermost <svg> element), whatever sections and
// charts the page holds:
//
// - a text's box leaves its drawing;
// - a text's box overlaps another text's box in the same drawing;
// - a text's box crosses the edge of an element of class "frame" (it lies
//   wholly inside a frame or wholly outside it);
// - a text's box covers an element of class "bar";
// - two lines (<line>) of a drawing are drawn over each other, end on end
//   (within 0.75 pixels);
// - a series (a <polyline>, but a trace's faint guide of class "guide") lies
//   wholly under series drawn after it, every stretch of it under one of
//   theirs, and does not carry the class "under" with words of the drawing
//   that say so ("... under ..."); or one marked so shows.
//
// The box of a text is the browser's own: its glyphs' advance from the
// font's ascent to its descent, after every transform.
//
// Chromium is found as TARNVALE_CHROMIUM when set, else as chromium or
// chromium-browser on the PATH.
#pragma once

#include <string>
#include <vector>

namespace tarnvale_test {

struct page_layout {
    std::string error;  // why the page could not be measured, or ""
    int drawings = 0, texts = 0;
    std::vector<std::string> faults;  // "drawing 3: text \"max HP 60\" leaves its drawing"
};

// Measures the page at path (".html", ".svg"); scratch is a folder for the
// measuring copy and the browser's fresh profile.
page_layout measure_layout(const std::string& path, const std::string& scratch);

// Chromium's program, as above; "" when there is none.
std::string chromium_program();

// The measuring script itself, for a page a test drives in the browser:
// evaluated there, its value is its findings, which layout_of_findings reads.
std::string layout_measuring_script();
page_layout layout_of_findings(const std::string& findings);

}  // namespace tarnvale_test
