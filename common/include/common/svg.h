// The one SVG writer of the tools: the balance report's charts and the
// stand-in engine's picture of the damage numbers.
//
// Every number of a picture goes through number(), which needs nothing of
// the C runtime (printf's rounding differs between runtimes, and the same
// picture must be the same bytes on Linux and Windows); every text, in an
// attribute or between tags, goes through markup_text(), so no name can
// break a picture. Both pictures share one rule for axis ticks and one
// palette.
//
//     tarnvale::svg::writer svg;
//     svg.open("svg", {{"xmlns", "http://www.w3.org/2000/svg"}, {"width", 620}});
//     svg.text("text", {{"x", 56}, {"y", 16.25}}, "max HP 41").newline();
//     svg.close("svg");
//
// writes <svg xmlns="http://www.w3.org/2000/svg" width="620"><text x="56"
// y="16.3">max HP 41</text>, a line end and </svg>.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvale::svg {

// x rounded to decimals places (0 to 4), half away from zero, from the
// exact value of the double (so 0.15, which is a little below 0.15, gives
// "0.1"), with trailing zeros dropped and no "-0": "12", "12.5", "-0.25".
std::string number(double x, int decimals = 1);
// The value number() writes for x, as the double nearest to it: where a
// picture's mark lands, for comparing marks as a reader's browser sees them.
double drawn(double x, int decimals = 1);

// Two marks drawn within this distance of each other, in pixels, lie over
// each other: a line of 2 pixels hides the one under it. (Every coordinate
// is written to a tenth of a pixel, so no distance falls on the edge.)
inline constexpr double over_each_other = 0.75;

// One attribute with its value as it will be written: a number through
// number(), a text escaped through markup_text().
struct attribute {
    attribute(const char* name, double value, int decimals = 1);
    attribute(const char* name, int value);
    attribute(const char* name, std::string_view text);

    const char* name;
    std::string value;
};
using attributes = std::initializer_list<attribute>;

class writer {
  public:
    // <tag name="value" ...>
    writer& open(std::string_view tag, attributes list = {});
    // </tag>
    writer& close(std::string_view tag);
    // <tag name="value" .../>
    writer& leaf(std::string_view tag, attributes list);
    // <tag name="value" ...>words</tag>
    writer& text(std::string_view tag, attributes list, std::string_view words);
    // Words between tags, escaped.
    writer& words(std::string_view words);
    writer& newline();

    const std::string& str() const { return out_; }

  private:
    void start_tag(std::string_view tag, attributes list);
    std::string out_;
};

// Axis ticks: the largest round step (1, 2 or 5 times a power of ten) that
// cuts span into about six or more; when that is below smallest, the
// smallest round step that is not.
double tick_step(double span, double smallest);
// The multiples of step from lo to hi, both included.
std::vector<double> ticks(double lo, double hi, double step);
// A tick's value with as many decimals as its step has.
std::string tick_text(double value, double step);

// The width a text takes at a font size, generously: each character of
// ASCII a little wider than in DejaVu Sans, one of the widest sans-serif
// fonts (bold included), and a character past ASCII a whole em. The
// pictures keep this much room for their words (tests/layout measures them
// in a browser).
double text_width(std::string_view text, double size);
// How far a line of text reaches above its baseline and below it, in ems.
inline constexpr double ascent = 0.93, descent = 0.24;
// The text as it fits width at that size: whole, or cut after a character
// and ended with "...".
std::string fitted(std::string_view text, double size, double width);

// The colours both pictures draw with.
namespace palette {
inline constexpr const char* normal_hit = "#3b7dd8";
inline constexpr const char* critical_hit = "#e8590c";
inline constexpr const char* knock_out = "#c92a2a";  // the defender's max HP, knock-out bars
inline constexpr const char* axis = "#8a93a3";
inline constexpr const char* grid = "#e3e6eb";
inline constexpr const char* plot = "#fbfcfd";        // behind a chart's marks
inline constexpr const char* bar_ground = "#e9ecf1";  // the unfilled part of a bar
inline constexpr const char* ink = "#2c3340";         // words
inline constexpr const char* faint_ink = "#566070";   // tick labels, notes
inline constexpr const char* paper = "#ffffff";
inline constexpr const char* goal_band = "#d3f9d8";  // the numbers a goal wants
inline constexpr const char* goal_edge = "#8ce99a";  // and the band's edge
inline constexpr const char* goal_mark = "#2c3340";  // a value that meets the goal
// One colour for each of several lines drawn side by side (a stat per
// character), repeating after the last.
inline constexpr const char* series[] = {"#3b7dd8", "#e8590c", "#2f9e44", "#ae3ec9",
                                         "#1098ad", "#c92a2a", "#f59f00", "#495057"};
}  // namespace palette

}  // namespace tarnvale::svg
