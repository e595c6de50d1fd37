/*
 * Draws the paths of recorded damage numbers, height against frame, as the text of one SVG
 * picture. panel_trace_svg groups the points by panel, maps them through the scale that scale_of
 * finds, and turns each group into a drawn_trace in picture coordinates. Labels are placed once
 * all the traces are known, and only then are the traces written, each with its two labels.
 * Everything goes through one writer in painting order: background, plot and axes, traces, legend.
 * The facts the legend needs are gathered on the way, so it has to be written last.
 */
#include "standin/tools/panel_trace_picture.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/svg.h"
#include "standin/tools/picture_labels.h"

namespace standin {

namespace {

namespace svg = tarnvale::svg;
namespace palette = tarnvale::svg::palette;

// Units of the viewBox, which is as large as the picture's width and height, so one unit is one
// pixel at natural size.
constexpr double canvas_w = 1060, canvas_h = 600;
constexpr double title_x = 24, title_size = 20, tick_size = 12, axis_title_size = 14;
constexpr double legend_size = 12, note_size = 12;

struct layout {
    // The 340 units right of the plot hold the legend, so right is 720. Only left moves: scale_of
    // may widen it, and since the inner edges are computed on each call, inner_left follows.
    double left = 90, right = canvas_w - 340, top = 80, bottom = 530;  // the plot's frame
    // Where the traces run: away from the frame's sides, and with room
    // above the highest and below the lowest point for the end and start
    // labels.
    double inner_left() const { return left + 18; }
    double inner_right() const { return right - 18; }
    double inner_top() const { return top + 34; }
    double inner_bottom() const { return bottom - 34; }
};

// The record's range, and how it maps onto the plot.
struct scale {
    // Usable only once scale_of has filled it: it keeps last_frame above first_frame and max_y
    // above min_y, while the zeros here would make both mappings divide by zero.
    int first_frame = 0, last_frame = 0;
    double min_y = 0, max_y = 0;
    layout at;
    // With left at 90 the traces run from 108 to 702: for frames 10 to 20, frame 15 lands at 108 +
    // 5 * 594 / 10 = 405.
    double x(double frame) const {
        return at.inner_left() + (frame - first_frame) * (at.inner_right() - at.inner_left()) /
                                     (last_frame - first_frame);
    }
    // The record's y is a screen coordinate, growing downward like the
    // engine's screen: mapping it straight down the picture makes a rising
    // number climb.
    double y(double screen_y) const {
        // min_y lands on 114 and max_y on 496: for a record from 100 to 300, a y of 200 gives 114
        // + 100 * 382 / 200 = 305.
        return at.inner_top() +
               (screen_y - min_y) * (at.inner_bottom() - at.inner_top()) / (max_y - min_y);
    }
};

// The points as "x,y x,y", the form a polyline takes. ys is read at every index of xs, so the two
// must be equally long.
std::string points_attribute(const drawn_trace& t) {
    std::string text;
    for (std::size_t i = 0; i < t.xs.size(); ++i)
        text += (i ? " " : "") + svg::number(t.xs[i]) + ',' + svg::number(t.ys[i]);
    return text;
}

// What the legend explains: only what the picture holds.
struct legend_facts {
    // panel_trace_svg sets the first three while it builds the traces, and leader while it places
    // the labels. A mark whose flag stays false gets no legend entry.
    bool normal = false, critical = false, fading = false, leader = false;
    std::string first_number;
    std::size_t count = 0;
};

// Digits with at most one leading minus: "-12" passes. "--5" fails because sign stays 0 and the
// first '-' is then no digit; "" and a lone "-" fail as well.
bool whole_number(const std::string& text) {
    const std::size_t sign = text.find_first_not_of('-') == 1 ? 1 : 0;
    return text.size() > sign && text.find_first_not_of("0123456789", sign) == std::string::npos;
}

// The parameter svg hides the namespace alias of the same name, but a name before :: is looked up
// among namespaces and types only, so svg::fitted still reaches the namespace. y is the running
// height that the lambdas below share by reference.
void write_legend(svg::writer& svg, const layout& at, const legend_facts& facts) {
    const double x = at.right + 24, text_x = x + 44, room = canvas_w - 10;
    double y = at.top + 16;
    auto entry = [&](const char* mark, auto&& swatch, const std::string& text) {
        svg.open("g", {{"class", "legend-entry"}, {"data-mark", mark}});
        // The swatch is drawn first and returns where its text may begin, so a wide swatch can
        // push the text right; the text is then fitted to what is left before room.
        const double from = swatch();
        svg.text("text", {{"x", from}, {"y", y + 4}}, svg::fitted(text, legend_size, room - from))
            .close("g")
            .newline();
        // Moved only after the swatch and its text have both used y, which keeps them on one row.
        y += 30;
    };
    // Returns the drawing as a closure for entry to run later. Colour, width and dashed are copied
    // since they end with this call; y is held by reference so that the swatch lands on the row
    // current when it runs.
    auto line = [&](const char* colour, double width, bool dashed) {
        return [&svg, &x, &y, text_x, colour, width, dashed] {
            svg.leaf("line", {{"x1", x},
                              {"y1", y},
                              {"x2", x + 34},
                              {"y2", y},
                              {"stroke", colour},
                              {"stroke-width", width},
                              {"stroke-linecap", "round"},
                              {"stroke-dasharray", dashed ? "3 3" : "none"},
                              {"stroke-opacity", dashed ? 0.5 : 1.0}});
            return text_x;
        };
    };
    auto circle = [&](bool filled) {
        return [&svg, &x, &y, text_x, filled] {
            svg.leaf("circle", {{"cx", x + 17},
                                {"cy", y},
                                {"r", 4.5},
                                {"fill", filled ? palette::faint_ink : palette::paper},
                                {"stroke", palette::faint_ink},
                                {"stroke-width", 1.5}});
            return text_x;
        };
    };
    svg.open("g", {{"font-size", legend_size}, {"fill", palette::ink}}).newline();
    svg.text("text", {{"x", x}, {"y", at.top - 6}, {"font-weight", "bold"}}, "What the marks mean")
        .newline();
    if (facts.normal) entry("normal", line(palette::normal_hit, 2.5, false), "normal hit");
    if (facts.critical) entry("critical", line(palette::critical_hit, 4, false), "critical hit");
    entry("start", circle(true), "start: the number appears");
    entry("end", circle(false), "end: its last frame shown");
    if (facts.fading) {
        entry(
            "opacity",
            [&] {
                // The gradient legend-fade is defined by write_axes, so the id must stay the same
                // in both places.
                svg.leaf("rect", {{"x", x},
                                  {"y", y - 4},
                                  {"width", 34},
                                  {"height", 8},
                                  {"fill", "url(#legend-fade)"}});
                return text_x;
            },
            "opacity: its alpha, 100 to 0");
        // Each trace has this guide line, but it is explained only when something fades: elsewhere
        // the wider, fully opaque stroke drawn over it hides it.
        entry("guide", line(palette::faint_ink, 1, true), "its path, however faded");
    }
    if (facts.leader)
        entry("leader", line(palette::faint_ink, 0.8, false), "joins a label to its mark");
    // The label explained with the first number's own, when it shows one.
    const bool shown = whole_number(facts.first_number);
    // A first number of "57" gives the sample "#1: 57" and the text "attack 1, 57 damage"; one
    // that is no whole number gives the general form instead.
    const std::string sample = shown ? "#1: " + facts.first_number : "#N: DAMAGE";
    entry(
        "label",
        [&] {
            svg.text("text", {{"x", x}, {"y", y + 4}, {"font-size", 11}, {"font-weight", "bold"}},
                     sample);
            // A sample 50 wide starts the text at x + 58 instead of the usual x + 44, so a long
            // number does not run into its explanation.
            return std::max(text_x, x + svg::text_width(sample, 11) + 8);
        },
        shown ? "attack 1, " + facts.first_number + " damage" : "attack N and its damage");
    const char* const notes[] = {"Attacks are numbered in the", "order their numbers appear."};
    for (const char* note : notes) {
        svg.text("text",
                 {{"x", x}, {"y", y + 4}, {"fill", palette::faint_ink}, {"font-size", note_size}},
                 note)
            .newline();
        y += 16;
    }
    svg.text("text",
             {{"x", x}, {"y", y + 12}, {"fill", palette::faint_ink}, {"font-size", note_size}},
             std::to_string(facts.count) + (facts.count == 1 ? " number" : " numbers") + " in all.")
        .newline()
        .close("g")
        .newline();
}

// A grid line, a tick and its value, across the plot from one axis.
void write_tick(svg::writer& svg, const layout& at, bool frame_axis, double position,
                const std::string& value) {
    const double x1 = frame_axis ? position : at.left, x2 = frame_axis ? position : at.right;
    const double y1 = frame_axis ? at.top : position, y2 = frame_axis ? at.bottom : position;
    svg.leaf("line", {{"class", "grid"},
                      {"x1", x1},
                      {"y1", y1},
                      {"x2", x2},
                      {"y2", y2},
                      {"stroke", palette::grid}})
        .leaf("line", {{"class", "tick"},
                       {"x1", frame_axis ? position : at.left - 6},
                       {"y1", frame_axis ? at.bottom : position},
                       {"x2", frame_axis ? position : at.left},
                       {"y2", frame_axis ? at.bottom + 6 : position},
                       {"stroke", palette::axis}})
        .text("text",
              {{"class", "tick"},
               {"x", frame_axis ? position : at.left - 10},
               {"y", frame_axis ? at.bottom + 20 : position + 4},
               {"text-anchor", frame_axis ? "middle" : "end"}},
              value)
        .newline();
}

void open_picture(svg::writer& svg, const std::string& title) {
    // Left open here: panel_trace_svg closes this element on both of its ways out.
    svg.open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                     {"width", canvas_w},
                     {"height", canvas_h},
                     {"viewBox", "0 0 " + svg::number(canvas_w) + ' ' + svg::number(canvas_h)},
                     {"font-family", "sans-serif"}})
        .newline();
    // The title element holds the whole title, while the visible heading below is fitted to the
    // canvas width less a margin on both sides, 1012 units.
    svg.text("title", {}, title).newline();
    svg.leaf("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", palette::paper}}).newline();
    svg.text("text",
             {{"class", "title"},
              {"x", title_x},
              {"y", 36},
              {"fill", palette::ink},
              {"font-size", title_size},
              {"font-weight", "bold"}},
             svg::fitted(title, title_size, canvas_w - 2 * title_x))
        .newline();
}

// The record's range and the plot it is drawn in: the left side leaves
// room for the height ticks' values and the axis title, the tick steps
// room for their values.
scale scale_of(const std::vector<trace_point>& points, double* frame_step, double* height_step) {
    // points must not be empty, as front() is read at once; panel_trace_svg has returned before
    // this for an empty record.
    scale s;
    s.first_frame = s.last_frame = points.front().frame;
    // The recorded y is divided by 1024 to get pixels, here and again where the traces are built.
    // Both must use the same divisor, or the traces would leave the range found here.
    s.min_y = s.max_y = points.front().y / 1024.0;
    for (const trace_point& p : points) {
        s.first_frame = std::min(s.first_frame, p.frame);
        s.last_frame = std::max(s.last_frame, p.frame);
        s.min_y = std::min(s.min_y, p.y / 1024.0);
        s.max_y = std::max(s.max_y, p.y / 1024.0);
    }
    // A record of a single frame, or below of a single height, is given a range of 1, since scale
    // divides by both ranges.
    if (s.last_frame == s.first_frame) ++s.last_frame;
    if (s.max_y - s.min_y < 1) s.max_y = s.min_y + 1;
    const double widest_height = svg::text_width(svg::number(s.max_y - s.min_y, 2), tick_size);
    // Picture units per recorded pixel. A range of 100 gives 382 / 100 = 3.82, so the two text
    // heights (24) asked for between ticks come to about 6.3 recorded pixels.
    const double rows = (s.at.inner_bottom() - s.at.inner_top()) / (s.max_y - s.min_y);
    *height_step = svg::tick_step(s.max_y - s.min_y, std::max(0.01, 2 * tick_size / rows));
    // Has to come before columns is computed: widening left narrows the plot, and with it the room
    // each frame gets.
    s.at.left = std::max(s.at.left, 48 + widest_height);
    const double widest_frame = svg::text_width(std::to_string(s.last_frame), tick_size);
    // Picture units per frame. At 594 units for 100 frames, a value 28 wide with its gap of 12
    // needs 40 / 5.94, about 6.7 frames; the lower limit of 1 keeps ticks from being asked for
    // closer than a frame apart.
    const double columns =
        (s.at.inner_right() - s.at.inner_left()) / (s.last_frame - s.first_frame);
    *frame_step =
        svg::tick_step(s.last_frame - s.first_frame, std::max(1.0, (widest_frame + 12) / columns));
    return s;
}

void write_axes(svg::writer& svg, const scale& s, double frame_step, double height_step) {
    const layout& at = s.at;
    // Used by the legend's opacity swatch: the loop writes two stops, opaque at offset 0 and clear
    // at offset 1.
    svg.open("defs").open("linearGradient", {{"id", "legend-fade"}});
    for (int end = 0; end <= 1; ++end)
        svg.leaf("stop",
                 {{"offset", end}, {"stop-color", palette::faint_ink}, {"stop-opacity", 1 - end}});
    svg.close("linearGradient").close("defs").newline();
    svg.leaf("rect", {{"class", "frame"},
                      {"x", at.left},
                      {"y", at.top},
                      {"width", at.right - at.left},
                      {"height", at.bottom - at.top},
                      {"fill", palette::plot},
                      {"stroke", palette::axis}})
        .newline();
    // Each axis: its ticks and values across the plot, and its title, the
    // height's turned to run up the side.
    const bool frame_axis[] = {true, false};
    for (bool frames : frame_axis) {
        // One loop serves both axes. A rise v is turned back into a recorded y as max_y - v, so 0
        // sits at the lowest point and the full range at the highest.
        const double step = frames ? frame_step : height_step;
        svg.open("g", {{"class", frames ? "axis x" : "axis y"},
                       {"font-size", tick_size},
                       {"fill", palette::ink}})
            .newline();
        // The height's ticks count the pixels a number has risen above the
        // lowest point of the record: 0 at the bottom, growing upward.
        for (double v : frames ? svg::ticks(s.first_frame, s.last_frame, step)
                               : svg::ticks(0, s.max_y - s.min_y, step))
            write_tick(svg, at, frames, frames ? s.x(v) : s.y(s.max_y - v),
                       svg::tick_text(v, step));
        // Where the title's middle goes. The text has no x or y of its own, so the height's title
        // turns about this very point after being moved there.
        const std::string place =
            frames ? svg::number((at.left + at.right) / 2) + " " + svg::number(at.bottom + 48)
                   : "22 " + svg::number((at.top + at.bottom) / 2);
        svg.text("text",
                 {{"class", "axis-title"},
                  {"transform", "translate(" + place + (frames ? ")" : ") rotate(-90)")},
                  {"text-anchor", "middle"},
                  {"font-size", axis_title_size}},
                 frames ? "frame" : "rise in pixels, above the lowest point")
            .newline()
            .close("g")
            .newline();
    }
}

// Expects xs, ys and opacities equally long, not empty and in frame order: front() is taken as the
// start and back() as the end.
void write_trace(svg::writer& svg, const drawn_trace& t, const label& start, const label& end) {
    const char* colour = t.critical ? palette::critical_hit : palette::normal_hit;
    // Ids count for the whole document, so the attack number keeps each trace's gradient apart
    // from the others.
    const std::string id = "fade-" + std::to_string(t.attack);
    svg.open("g", {{"class", t.critical ? "trace critical" : "trace normal"},
                   {"data-attack", t.attack},
                   {"data-panel", t.serial},
                   {"data-number", t.number}})
        .newline();
    const std::string points_text = points_attribute(t);
    // Drawn first, so that it lies under the stroke, and at a fixed opacity, so that the path can
    // still be followed where the alpha reaches 0.
    svg.leaf("polyline", {{"class", "guide"},
                          {"points", points_text},
                          {"fill", "none"},
                          {"stroke", colour},
                          {"stroke-opacity", 0.45, 2},
                          {"stroke-width", 1},
                          {"stroke-dasharray", "3 3"}})
        .newline();
    // One stroke per number, its opacity carried by a gradient along x:
    // frames only grow along a trace, so each stop sits exactly at its
    // frame, and the stroke has neither gaps nor overlapping pieces.
    const double span = t.xs.back() - t.xs.front();
    std::string paint = colour;
    // A trace within a single frame has no width: the offsets would divide by zero, so it keeps
    // the plain colour and takes its opacity from its first point.
    if (span > 0) {
        // userSpaceOnUse measures the gradient in the coordinates of the points. The default,
        // relative to the shape's bounding box, fails for a level trace, whose box has no height.
        svg.open("defs").open("linearGradient", {{"id", id},
                                                 {"gradientUnits", "userSpaceOnUse"},
                                                 {"x1", t.xs.front()},
                                                 {"y1", 0},
                                                 {"x2", t.xs.back()},
                                                 {"y2", 0}});
        // Points at x 108, 405 and 702 get the offsets 0, 0.5 and 1.
        for (std::size_t i = 0; i < t.xs.size(); ++i)
            svg.leaf("stop", {{"offset", (t.xs[i] - t.xs.front()) / span, 4},
                              {"stop-color", colour},
                              {"stop-opacity", t.opacities[i], 3}});
        svg.close("linearGradient").close("defs").newline();
        paint = "url(#" + id + ")";
    }
    svg.leaf("polyline", {{"class", "stroke"},
                          {"points", points_text},
                          {"fill", "none"},
                          {"stroke", paint},
                          {"stroke-opacity", span > 0 ? 1.0 : t.opacities[0], 3},
                          {"stroke-width", t.critical ? 4 : 2.5},
                          {"stroke-linejoin", "round"},
                          {"stroke-linecap", "round"}})
        .newline();
    // The circles follow the stroke so that they cover its ends: the end mark is filled with the
    // paper colour and would otherwise show the line through it.
    svg.leaf("circle", {{"class", "start"},
                        {"cx", t.xs.front()},
                        {"cy", t.ys.front()},
                        {"r", 4.5},
                        {"fill", colour}})
        .newline()
        .leaf("circle", {{"class", "end"},
                         {"cx", t.xs.back()},
                         {"cy", t.ys.back()},
                         {"r", 4.5},
                         {"fill", palette::paper},
                         {"stroke", colour},
                         {"stroke-width", 1.5}})
        .newline();
    write_label(svg, start, "start", colour, t.critical);
    write_label(svg, end, "end", colour, t.critical);
    svg.close("g").newline();
}

}  // namespace

std::string panel_trace_svg(const std::vector<trace_point>& points, const std::string& title) {
    svg::writer svg;
    open_picture(svg, title);
    // An empty record still gives a complete picture, with a sentence in place of the plot.
    if (points.empty()) {
        svg.text("text",
                 {{"x", title_x}, {"y", canvas_h / 2}, {"fill", palette::ink}, {"font-size", 16}},
                 "No damage numbers were shown.")
            .newline()
            .close("svg")
            .newline();
        return svg.str();
    }

    double frame_step = 1, height_step = 1;
    // From here on every position goes through this one scale, so ticks, traces and labels agree.
    const scale s = scale_of(points, &frame_step, &height_step);
    std::map<int, std::vector<trace_point>> by_serial;  // serials grow in creation order
    for (const trace_point& p : points) by_serial[p.panel].push_back(p);
    std::vector<drawn_trace> traces;
    legend_facts facts;
    for (auto& [serial, trace] : by_serial) {
        // write_trace relies on this order for its start, its end and its gradient stops, which
        // must not run backwards. Points of the same frame may come out in either order.
        std::sort(trace.begin(), trace.end(),
                  [](const trace_point& a, const trace_point& b) { return a.frame < b.frame; });
        drawn_trace t;
        // Counted from 1 in the order of the serials, so a trace's index in traces and in labels
        // is attack - 1.
        t.attack = static_cast<int>(traces.size()) + 1;
        t.serial = serial;
        // Taken after the sort, so the kind and the text are those of the earliest frame.
        t.critical = trace.front().critical;
        t.number = trace.front().number;
        for (const trace_point& p : trace) {
            t.xs.push_back(s.x(p.frame));
            t.ys.push_back(s.y(p.y / 1024.0));
            // Divided by 1024 the alpha is a percentage: 51200 gives 50 and so an opacity of 0.5.
            // Values outside 0 to 100 are held at the ends.
            t.opacities.push_back(std::clamp(p.alpha / 1024.0 / 100.0, 0.0, 1.0));
            // A trace of one point does not count, however faint, as it has no stroke along which
            // a fade could be seen.
            facts.fading = facts.fading || (trace.size() > 1 && t.opacities.back() < 1);
        }
        (t.critical ? facts.critical : facts.normal) = true;
        traces.push_back(std::move(t));
    }
    // There is at least one trace here, because the record was not empty and each point belongs to
    // a group.
    facts.first_number = traces.front().number;
    facts.count = traces.size();

    // Written before the traces because SVG paints in document order and the filled plot rectangle
    // would cover them.
    write_axes(svg, s, frame_step, height_step);

    // Labels are placed before anything is drawn, so that each can keep clear
    // of every trace, crossing ones included.
    label_placer placer(traces, {s.at.left + 4, s.at.top + 4, s.at.right - 4, s.at.bottom - 4});
    std::vector<std::pair<label, label>> labels;
    for (const drawn_trace& t : traces) {
        const std::string text = "#" + std::to_string(t.attack) + ": " + t.number;
        const double size = t.critical ? 13 : 12;
        // One pair for each trace, in the order of traces: the start label at the first point and
        // the end label at the last, told apart by the flag.
        labels.emplace_back(placer.place(text, t.xs.front(), t.ys.front(), false, size),
                            placer.place(text, t.xs.back(), t.ys.back(), true, size));
        facts.leader = facts.leader || labels.back().first.leader || labels.back().second.leader;
    }
    for (const drawn_trace& t : traces)
        write_trace(svg, t, labels[t.attack - 1].first, labels[t.attack - 1].second);

    // Waits for the label loop, which settles whether any leader line was drawn and so needs an
    // entry.
    write_legend(svg, s.at, facts);
    svg.close("svg").newline();
    return svg.str();
}

}  // namespace standin
