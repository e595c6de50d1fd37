// Where the picture of the damage numbers puts each number's labels: by its
// mark, clear of every other label, mark and trace, and inside the plot.
#pragma once

#include <string>
#include <vector>

#include "common/svg.h"

namespace standin {

struct box {
    double x0, y0, x1, y1;
    bool overlaps(const box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// One number's path in picture coordinates.
struct drawn_trace {
    int attack = 0;  // 1 for the first number created, then 2, 3 ...
    int serial = 0;
    bool critical = false;
    std::string number;
    std::vector<double> xs, ys, opacities;
};

struct label {
    std::string text;
    double size = 12;                   // font size
    double anchor_x = 0, anchor_y = 0;  // the mark it belongs to
    box where{};                        // the text's whole box: ascent to descent
    bool leader = false;                // drawn apart from its mark, joined by a line
};

class label_placer {
  public:
    // Labels go nowhere outside room.
    label_placer(const std::vector<drawn_trace>& traces, box room);

    // Puts a label by the mark at (x, y): just below it for a start (a number
    // only rises, so nothing of its own trace lies there), just above it for
    // an end, else nearby. The first place that touches no other label, mark
    // or trace wins; when none by the mark is clear of labels and marks, the
    // nearest such place in the room, crossing as few traces as it can.
    label place(const std::string& text, double x, double y, bool above, double size);

  private:
    struct placement {
        box where;
        int covered;      // labels and marks it covers; -1 for no place yet
        int crossed;      // traces it crosses
        double distance;  // from the mark
        bool better_than(const placement& o) const {
            if (covered != o.covered) return covered < o.covered;
            if (crossed != o.crossed) return crossed < o.crossed;
            return distance < o.distance;
        }
    };
    placement judged(const box& c, double x, double y) const;

    const std::vector<drawn_trace>& traces_;
    box room_;
    std::vector<box> taken_;
};

// A placed label drawn with a white halo (and its leader line back to the
// mark when it was placed apart): class "label KIND", in colour, bold for a
// critical hit.
void write_label(tarnvale::svg::writer& svg, const label& l, const char* kind, const char* colour,
                 bool critical);

}  // namespace standin
