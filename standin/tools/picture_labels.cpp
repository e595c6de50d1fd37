/*
 * Finds a box for a label by trial and writes the result as SVG. The constructor enters both end
 * marks of each trace as taken; place then tries a fixed list of boxes around the mark, scans the
 * whole room if none of them will do, and enters its choice as taken too. A label therefore
 * depends on those placed before it, and another order of calls gives another picture. Both
 * searches score their boxes through judged.
 */
#include "standin/tools/picture_labels.h"

#include <algorithm>
#include <cmath>

#include "common/svg.h"

namespace standin {

namespace {

// Liang-Barsky: does the segment from (ax, ay) to (bx, by) pass through b?
bool crosses(const box& b, double ax, double ay, double bx, double by) {
    // t0 to t1 is the part of the segment within the sides tested so far. For a box from 0 to 10
    // both ways and a segment from (-5, 5) to (15, 5), t0 rises to 0.25 and t1 falls to 0.75, so
    // they cross.
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - b.x0, b.x1 - ax, ay - b.y0, b.y1 - ay};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side, so there is nothing to divide by: the segment is either beyond
        // the side and out, or not limited by it.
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

// 6 covers the end circle of write_trace, whose radius of 4.5 and half its stroke make 5.25.
box mark_box(double x, double y) {
    return {x - 6, y - 6, x + 6, y + 6};
}

bool inside(const box& b, const box& room) {
    return b.x0 >= room.x0 && b.x1 <= room.x1 && b.y0 >= room.y0 && b.y1 <= room.y1;
}

}  // namespace

label_placer::label_placer(const std::vector<drawn_trace>& traces, box room)
    : traces_(traces), room_(room) {
    for (const drawn_trace& t : traces) {
        taken_.push_back(mark_box(t.xs.front(), t.ys.front()));
        taken_.push_back(mark_box(t.xs.back(), t.ys.back()));
    }
}

label label_placer::place(const std::string& text, double x, double y, bool above, double size) {
    const double w = tarnvale::svg::text_width(text, size);
    const double h = (tarnvale::svg::ascent + tarnvale::svg::descent) * size, gap = 7;
    // Ring by ring outward: its own side first, then beside the mark, then
    // the other side.
    std::vector<box> candidates;
    auto row = [&](double top) {
        // Centred on the mark, then starting 4 to its right, then ending 4 to its left.
        for (double shift : {-w / 2, 4.0, -w - 4})
            candidates.push_back({x + shift, top, x + shift + w, top + h});
    };
    for (int ring = 0; ring < 6; ++ring) {
        // For a label 14 high the rings are 17 apart, so a start label is tried 7, 24 and 41 below
        // its mark, and so on.
        const double out = ring * (h + 3);
        const double own = above ? y - gap - h - out : y + gap + out;
        const double other = above ? y + gap + out : y - gap - h - out;
        const double beside = y - h / 2 + (above ? -out : out);
        row(own);
        candidates.push_back({x + gap, beside, x + gap + w, beside + h});
        candidates.push_back({x - gap - w, beside, x - gap, beside + h});
        row(other);
    }
    // The first free place by the mark; else, of every place in the room,
    // the one that covers no label or mark, crosses fewest traces, and lies
    // nearest.
    placement best{candidates.front(), -1, 0, 0};
    // The list's order decides among free places, since the first one ends the search.
    for (const box& c : candidates) {
        if (!inside(c, room_)) continue;
        const placement p = judged(c, x, y);
        if (best.covered < 0 || p.better_than(best)) best = p;
        if (p.covered == 0 && p.crossed == 0) break;
    }
    // A near place that merely crosses traces is kept. The scan is for marks whose near places all
    // cover something or leave the room.
    if (best.covered != 0) {
        for (double top = room_.y0; top + h <= room_.y1; top += 3)
            for (double left = room_.x0; left + w <= room_.x1; left += 4) {
                const placement p = judged({left, top, left + w, top + h}, x, y);
                if (best.covered < 0 || p.better_than(best)) best = p;
            }
    }
    if (best.covered < 0) {
        // The room is smaller than the label: its nearest place, moved in.
        const box& c = best.where;
        const double dx = std::max(room_.x0 - c.x0, 0.0) - std::max(c.x1 - room_.x1, 0.0);
        const double dy = std::max(room_.y0 - c.y0, 0.0) - std::max(c.y1 - room_.y1, 0.0);
        best.where = {c.x0 + dx, c.y0 + dy, c.x1 + dx, c.y1 + dy};
    }
    taken_.push_back(best.where);
    label l;
    l.text = text;
    l.size = size;
    l.anchor_x = x;
    l.anchor_y = y;
    l.where = best.where;
    const double near_y = std::clamp(y, l.where.y0, l.where.y1);
    const double near_x = std::clamp(x, l.where.x0, l.where.x1);
    // Places in the first ring are at most hypot(4, 7), about 8.1, from the mark, so they stay
    // under the limit of 10 and get no line.
    l.leader = std::hypot(near_x - x, near_y - y) > gap + 3;
    return l;
}

label_placer::placement label_placer::judged(const box& c, double x, double y) const {
    placement p{c, 0, 0, std::hypot(std::clamp(x, c.x0, c.x1) - x, std::clamp(y, c.y0, c.y1) - y)};
    for (const box& b : taken_) p.covered += b.overlaps(c) ? 1 : 0;
    for (const drawn_trace& t : traces_)
        for (std::size_t i = 1; i < t.xs.size(); ++i)
            if (crosses(c, t.xs[i - 1], t.ys[i - 1], t.xs[i], t.ys[i])) {
                ++p.crossed;
                // crossed counts traces, not segments, so one hit per trace is enough.
                break;
            }
    return p;
}

void write_label(tarnvale::svg::writer& svg, const label& l, const char* kind, const char* colour,
                 bool critical) {
    if (l.leader) {
        // Clamping the mark's position to the box gives the box's nearest point, where the line
        // ends.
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
              {"y", l.where.y0 + tarnvale::svg::ascent * l.size},
              {"fill", colour},
              {"font-size", l.size},
              {"font-weight", critical ? "bold" : "normal"},
              {"stroke", tarnvale::svg::palette::paper},
              {"stroke-width", 3},
              {"paint-order", "stroke"}},
             l.text)
        .newline();
}

}  // namespace standin
