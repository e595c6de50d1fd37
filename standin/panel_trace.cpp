#include "standin/panel_trace.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "common/svg.h"

namespace standin {

std::string panel_trace_lines(int frame, const std::vector<const panel*>& panels) {
    std::string lines;
    for (const panel* p : panels) {
        // The number is the digits clause's last field; a critical look puts
        // a bitmap behind the digits.
        std::string number = "-";
        const auto digits = p->clauses.find("digits");
        if (digits != p->clauses.end())
            number = digits->second.substr(digits->second.rfind(',') + 1);
        const bool critical = p->clauses.count("bmap") != 0;
        lines += std::to_string(frame) + ' ' + std::to_string(p->serial) + ' ' +
                 std::to_string(p->record.x) + ' ' + std::to_string(p->record.y) + ' ' +
                 std::to_string(p->record.alpha) + ' ' + (critical ? "critical" : "normal") + ' ' +
                 number + '\n';
    }
    return lines;
}

bool parse_panel_trace(const std::string& text, std::vector<trace_point>* points,
                       std::string* error) {
    points->clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        trace_point p;
        std::string look, extra;
        if (!(fields >> p.frame >> p.panel >> p.x >> p.y >> p.alpha >> look >> p.number) ||
            (fields >> extra) || (look != "normal" && look != "critical")) {
            *error = std::to_string(number) +
                     ": expected <frame> <panel> <x> <y> <alpha> normal|critical <number>";
            return false;
        }
        p.critical = look == "critical";
        points->push_back(p);
    }
    return true;
}

namespace {

// The picture's frame, in pixels.
constexpr double canvas_w = 1000, canvas_h = 600;
constexpr double plot_left = 90, plot_right = 715, plot_top = 80, plot_bottom = 530;
// Room inside the plot above the highest and below the lowest point, where
// the end and start labels go.
constexpr double label_room = 34;

namespace svg = tarnvale::svg;
namespace palette = tarnvale::svg::palette;

struct box {
    double x0, y0, x1, y1;
    bool overlaps(const box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Liang-Barsky: does the segment from (ax, ay) to (bx, by) pass through b?
bool crosses(const box& b, double ax, double ay, double bx, double by) {
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - b.x0, b.x1 - ax, ay - b.y0, b.y1 - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

// The width a label takes in the picture's sans-serif font: a little over
// half its size per character, enough for digits and '#'.
double text_width(const std::string& text, double size) {
    return 0.62 * size * text.size();
}

struct drawn_trace {
    int attack = 0;  // 1 for the first number created, then 2, 3 ...
    int serial = 0;
    bool critical = false;
    std::string number;
    std::vector<double> xs, ys, opacities;
};

struct label {
    std::string text;
    double anchor_x = 0, anchor_y = 0;  // the mark it belongs to
    box where{};
    bool leader = false;  // drawn apart from its mark, joined by a line
};

class label_placer {
  public:
    explicit label_placer(const std::vector<drawn_trace>& traces) : traces_(traces) {
        for (const drawn_trace& t : traces) {
            taken_.push_back(mark_box(t.xs.front(), t.ys.front()));
            taken_.push_back(mark_box(t.xs.back(), t.ys.back()));
        }
    }

    // Puts a label by the mark at (x, y): just below it for a start (a number
    // only rises, so nothing of its own trace lies there), just above it for
    // an end, else nearby. The first place that touches no other label, mark
    // or trace wins; when none is free, the one that touches least.
    label place(const std::string& text, double x, double y, bool above, double size) {
        const double w = text_width(text, size), h = size + 2, gap = 7;
        // Ring by ring outward: its own side first, then beside the mark,
        // then the other side.
        std::vector<box> candidates;
        auto row = [&](double top) {
            for (double shift : {-w / 2, 4.0, -w - 4})
                candidates.push_back({x + shift, top, x + shift + w, top + h});
        };
        for (int ring = 0; ring < 5; ++ring) {
            const double out = ring * (h + 3);
            const double own = above ? y - gap - h - out : y + gap + out;
            const double other = above ? y + gap + out : y - gap - h - out;
            const double beside = y - h / 2 + (above ? -out : out);
            row(own);
            candidates.push_back({x + gap, beside, x + gap + w, beside + h});
            candidates.push_back({x - gap - w, beside, x - gap, beside + h});
            row(other);
        }
        box best{};
        int best_hits = -1;
        for (const box& c : candidates) {
            if (c.x0 < 2 || c.x1 > plot_right + 40 || c.y0 < plot_top - 28 ||
                c.y1 > plot_bottom + 4)
                continue;
            const int hits = collisions(c);
            if (best_hits < 0 || hits < best_hits) {
                best = c;
                best_hits = hits;
            }
            if (hits == 0) break;
        }
        if (best_hits < 0) best = candidates.front();
        taken_.push_back(best);
        label l;
        l.text = text;
        l.anchor_x = x;
        l.anchor_y = y;
        l.where = best;
        const double near_y = std::clamp(y, best.y0, best.y1),
                     near_x = std::clamp(x, best.x0, best.x1);
        l.leader = std::hypot(near_x - x, near_y - y) > gap + 3;
        return l;
    }

  private:
    static box mark_box(double x, double y) { return {x - 6, y - 6, x + 6, y + 6}; }

    int collisions(const box& c) const {
        int hits = 0;
        for (const box& b : taken_) hits += b.overlaps(c) ? 1 : 0;
        for (const drawn_trace& t : traces_)
            for (std::size_t i = 1; i < t.xs.size(); ++i)
                if (crosses(c, t.xs[i - 1], t.ys[i - 1], t.xs[i], t.ys[i])) {
                    ++hits;
                    break;
                }
        return hits;
    }

    const std::vector<drawn_trace>& traces_;
    std::vector<box> taken_;
};

std::string points_attribute(const drawn_trace& t) {
    std::string text;
    for (std::size_t i = 0; i < t.xs.size(); ++i)
        text += (i ? " " : "") + svg::number(t.xs[i]) + ',' + svg::number(t.ys[i]);
    return text;
}

void write_label(svg::writer& svg, const label& l, const char* kind, const char* colour,
                 bool critical, double size) {
    if (l.leader) {
        const double to_x = std::clamp(l.anchor_x, l.where.x0, l.where.x1);
        const double to_y = std::clamp(l.anchor_y, l.where.y0, l.where.y1);
        svg.leaf("line", {{"class", "leader"},
                          {"x1", l.anchor_x},
                          {"y1", l.anchor_y},
                          {"x2", to_x},
                          {"y2", to_y},
                          {"stroke", colour},
                          {"stroke-width", 0.8}})
            .newline();
    }
    // A white halo keeps the digits readable where another trace runs behind.
    svg.text("text",
             {{"class", std::string("label ") + kind},
              {"x", l.where.x0},
              {"y", l.where.y1 - 3},
              {"fill", colour},
              {"font-size", size},
              {"font-weight", critical ? "bold" : "normal"},
              {"stroke", palette::paper},
              {"stroke-width", 3},
              {"paint-order", "stroke"}},
             l.text)
        .newline();
}

void write_legend(svg::writer& svg, std::size_t count) {
    const double x = plot_right + 25, text_x = x + 48;
    double y = plot_top + 4;
    auto entry = [&](const char* mark, auto&& swatch, const std::string& text) {
        svg.open("g", {{"class", "legend-entry"}, {"data-mark", mark}});
        swatch();
        svg.text("text", {{"x", text_x}, {"y", y + 4}}, text).close("g").newline();
        y += 30;
    };
    auto line = [&](const char* colour, double width, bool dashed) {
        return [&svg, &x, &y, colour, width, dashed] {
            svg.leaf("line", {{"x1", x},
                              {"y1", y},
                              {"x2", x + 34},
                              {"y2", y},
                              {"stroke", colour},
                              {"stroke-width", width},
                              {"stroke-linecap", "round"},
                              {"stroke-dasharray", dashed ? "3 3" : "none"},
                              {"stroke-opacity", dashed ? 0.5 : 1.0}});
        };
    };
    svg.open("g", {{"font-size", 13}, {"fill", palette::ink}}).newline();
    svg.text("text", {{"x", x}, {"y", y - 14}, {"font-weight", "bold"}}, "What the marks mean")
        .newline();
    y += 12;
    entry("normal", line(palette::normal_hit, 2.5, false), "normal hit");
    entry("critical", line(palette::critical_hit, 4, false), "critical hit");
    entry(
        "start",
        [&] {
            svg.leaf("circle",
                     {{"cx", x + 17}, {"cy", y}, {"r", 4.5}, {"fill", palette::faint_ink}});
        },
        "start: the number appears");
    entry(
        "end",
        [&] {
            svg.leaf("circle", {{"cx", x + 17},
                                {"cy", y},
                                {"r", 4.5},
                                {"fill", palette::paper},
                                {"stroke", palette::faint_ink},
                                {"stroke-width", 1.5}});
        },
        "end: its last frame shown");
    entry(
        "opacity",
        [&] {
            svg.leaf("rect", {{"x", x},
                              {"y", y - 4},
                              {"width", 34},
                              {"height", 8},
                              {"fill", "url(#legend-fade)"}});
        },
        "opacity = alpha (100 to 0)");
    entry("guide", line(palette::faint_ink, 1, true), "its path, however faded");
    entry(
        "label",
        [&] {
            svg.text("text", {{"x", x}, {"y", y + 4}, {"font-size", 11}, {"font-weight", "bold"}},
                     "#2: 87");
        },
        "attack 2, 87 damage");
    svg.text("text", {{"x", x}, {"y", y + 4}, {"fill", palette::faint_ink}, {"font-size", 12}},
             "Attacks are numbered in the")
        .newline()
        .text("text", {{"x", x}, {"y", y + 20}, {"fill", palette::faint_ink}, {"font-size", 12}},
              "order their numbers appear.")
        .newline()
        .text("text", {{"x", x}, {"y", y + 44}, {"fill", palette::faint_ink}, {"font-size", 12}},
              std::to_string(count) + (count == 1 ? " number" : " numbers") + " in all.")
        .newline()
        .close("g")
        .newline();
}

void open_picture(svg::writer& svg, const std::string& title) {
    svg.open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                     {"width", canvas_w},
                     {"height", canvas_h},
                     {"viewBox", "0 0 " + svg::number(canvas_w) + ' ' + svg::number(canvas_h)},
                     {"font-family", "sans-serif"}})
        .newline();
    svg.text("title", {}, title).newline();
    svg.leaf("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", palette::paper}}).newline();
    svg.text("text",
             {{"class", "title"},
              {"x", plot_left},
              {"y", 36},
              {"fill", palette::ink},
              {"font-size", 20},
              {"font-weight", "bold"}},
             title)
        .newline();
}

}  // namespace

std::string panel_trace_svg(const std::vector<trace_point>& points, const std::string& title) {
    svg::writer svg;
    open_picture(svg, title);
    if (points.empty()) {
        svg.text("text",
                 {{"x", plot_left}, {"y", canvas_h / 2}, {"fill", palette::ink}, {"font-size", 16}},
                 "No damage numbers were shown.")
            .newline()
            .close("svg")
            .newline();
        return svg.str();
    }

    int first_frame = points.front().frame, last_frame = first_frame;
    double min_y = points.front().y / 1024.0, max_y = min_y;
    std::map<int, std::vector<trace_point>> by_serial;  // serials grow in creation order
    for (const trace_point& p : points) {
        first_frame = std::min(first_frame, p.frame);
        last_frame = std::max(last_frame, p.frame);
        min_y = std::min(min_y, p.y / 1024.0);
        max_y = std::max(max_y, p.y / 1024.0);
        by_serial[p.panel].push_back(p);
    }
    if (last_frame == first_frame) ++last_frame;
    if (max_y - min_y < 1) max_y = min_y + 1;
    auto sx = [&](double frame) {
        return plot_left +
               (frame - first_frame) * (plot_right - plot_left) / (last_frame - first_frame);
    };
    // The record's y is a screen coordinate, growing downward like the
    // engine's screen: mapping it straight down the picture makes a rising
    // number climb.
    const double inner_top = plot_top + label_room, inner_bottom = plot_bottom - label_room;
    auto sy = [&](double y) {
        return inner_top + (y - min_y) * (inner_bottom - inner_top) / (max_y - min_y);
    };

    std::vector<drawn_trace> traces;
    for (auto& [serial, trace] : by_serial) {
        std::sort(trace.begin(), trace.end(),
                  [](const trace_point& a, const trace_point& b) { return a.frame < b.frame; });
        drawn_trace t;
        t.attack = static_cast<int>(traces.size()) + 1;
        t.serial = serial;
        t.critical = trace.front().critical;
        t.number = trace.front().number;
        for (const trace_point& p : trace) {
            t.xs.push_back(sx(p.frame));
            t.ys.push_back(sy(p.y / 1024.0));
            t.opacities.push_back(std::clamp(p.alpha / 1024.0 / 100.0, 0.0, 1.0));
        }
        traces.push_back(std::move(t));
    }

    // Plot area, grid and ticks.
    svg.open("defs").open("linearGradient", {{"id", "legend-fade"}});
    for (int end = 0; end <= 1; ++end)
        svg.leaf("stop",
                 {{"offset", end}, {"stop-color", palette::faint_ink}, {"stop-opacity", 1 - end}});
    svg.close("linearGradient").close("defs").newline();
    svg.leaf("rect", {{"x", plot_left},
                      {"y", plot_top},
                      {"width", plot_right - plot_left},
                      {"height", plot_bottom - plot_top},
                      {"fill", palette::plot},
                      {"stroke", palette::axis}})
        .newline();
    svg.open("g", {{"class", "axis x"}, {"font-size", 12}, {"fill", palette::ink}}).newline();
    const double x_step = svg::tick_step(last_frame - first_frame, 1);
    for (double f : svg::ticks(first_frame, last_frame, x_step)) {
        const double x = sx(f);
        svg.leaf("line", {{"class", "grid"},
                          {"x1", x},
                          {"y1", plot_top},
                          {"x2", x},
                          {"y2", plot_bottom},
                          {"stroke", palette::grid}})
            .leaf("line", {{"class", "tick"},
                           {"x1", x},
                           {"y1", plot_bottom},
                           {"x2", x},
                           {"y2", plot_bottom + 6},
                           {"stroke", palette::axis}})
            .text("text",
                  {{"class", "tick"}, {"x", x}, {"y", plot_bottom + 20}, {"text-anchor", "middle"}},
                  svg::tick_text(f, x_step))
            .newline();
    }
    svg.text("text",
             {{"class", "axis-title"},
              {"x", (plot_left + plot_right) / 2},
              {"y", plot_bottom + 48},
              {"text-anchor", "middle"},
              {"font-size", 14}},
             "frame")
        .newline()
        .close("g")
        .newline();
    svg.open("g", {{"class", "axis y"}, {"font-size", 12}, {"fill", palette::ink}}).newline();
    const double y_step = svg::tick_step(max_y - min_y, 0.01);
    for (double v : svg::ticks(min_y, max_y, y_step)) {
        const double y = sy(v);
        svg.leaf("line", {{"class", "grid"},
                          {"x1", plot_left},
                          {"y1", y},
                          {"x2", plot_right},
                          {"y2", y},
                          {"stroke", palette::grid}})
            .leaf("line", {{"class", "tick"},
                           {"x1", plot_left - 6},
                           {"y1", y},
                           {"x2", plot_left},
                           {"y2", y},
                           {"stroke", palette::axis}})
            .text("text",
                  {{"class", "tick"}, {"x", plot_left - 10}, {"y", y + 4}, {"text-anchor", "end"}},
                  svg::tick_text(v, y_step))
            .newline();
    }
    const double mid_y = (plot_top + plot_bottom) / 2;
    svg.text("text",
             {{"class", "axis-title"},
              {"transform", "translate(" + svg::number(plot_left - 58) + ' ' + svg::number(mid_y) +
                                ") rotate(-90)"},
              {"text-anchor", "middle"},
              {"font-size", 14}},
             "height on screen, up is up (screen y, which grows downward)")
        .newline()
        .close("g")
        .newline();

    // Labels are placed before anything is drawn, so that each can keep clear
    // of every trace, crossing ones included.
    label_placer placer(traces);
    std::vector<std::pair<label, label>> labels;
    for (const drawn_trace& t : traces) {
        const std::string text = "#" + std::to_string(t.attack) + ": " + t.number;
        const double size = t.critical ? 13 : 12;
        label start = placer.place(text, t.xs.front(), t.ys.front(), false, size);
        label end = placer.place(text, t.xs.back(), t.ys.back(), true, size);
        labels.emplace_back(start, end);
    }

    for (const drawn_trace& t : traces) {
        const char* colour = t.critical ? palette::critical_hit : palette::normal_hit;
        const std::string id = "fade-" + std::to_string(t.attack);
        svg.open("g", {{"class", t.critical ? "trace critical" : "trace normal"},
                       {"data-attack", t.attack},
                       {"data-panel", t.serial},
                       {"data-number", t.number}})
            .newline();
        const std::string points_text = points_attribute(t);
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
        if (span > 0) {
            svg.open("defs").open("linearGradient", {{"id", id},
                                                     {"gradientUnits", "userSpaceOnUse"},
                                                     {"x1", t.xs.front()},
                                                     {"y1", 0},
                                                     {"x2", t.xs.back()},
                                                     {"y2", 0}});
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
        const auto& [start, end] = labels[t.attack - 1];
        const double size = t.critical ? 13 : 12;
        write_label(svg, start, "start", colour, t.critical, size);
        write_label(svg, end, "end", colour, t.critical, size);
        svg.close("g").newline();
    }

    write_legend(svg, traces.size());
    svg.close("svg").newline();
    return svg.str();
}

}  // namespace standin
