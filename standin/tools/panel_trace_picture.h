// The picture of a record of the damage numbers on screen (see
// standin/panel_trace.h), as panel_trace_svg draws it.
//
// On a light background: one trace per number, its rise on screen over the
// frames, drawn with up as up and the height axis counting the pixels risen
// above the record's lowest point (the record's y is a screen coordinate
// that grows downward), one stroke whose opacity follows the alpha over a faint
// guide that shows the whole path, start and end marks each labelled
// "#N: DAMAGE" (N counts the numbers in creation order, from 1, whatever
// their serials), the labels kept clear of each other and of the traces,
// and a legend of the marks the picture holds, its label explained with the
// first number's own. Every mark and label stays inside the plot's frame,
// clear of its edge. Each trace is a group <g class="trace normal|critical"
// ...>; the plot's frame is the <rect class="frame">.
#pragma once

#include <string>
#include <vector>

#include "standin/panel_trace.h"

namespace standin {

// The picture of a record; a record without points gives a picture that says so.
std::string panel_trace_svg(const std::vector<trace_point>& points, const std::string& title);

}  // namespace standin
