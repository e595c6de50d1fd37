// A record of the damage numbers on screen, frame by frame, and its picture.
//
// The stand-in engine can write, after every frame, one line per live panel:
//
//     <frame> <panel> <x> <y> <alpha> <look> <number>
//
// frame: the frame's number from 1; panel: the panel's serial number, from
// 1 in creation order; x, y, alpha: the panel's raw var values; look:
// "critical" for a panel whose definition puts a bitmap behind the digits,
// else "normal"; number: the text of the digits' value. Lines starting with
// '#' are comments.
//
// panel_trace_svg draws such a record as a picture (see
// tools/panel_trace_picture.h).
#pragma once

#include <string>
#include <vector>

#include "standin/engine.h"

namespace standin {

// The record's lines for the panels live at the end of a frame.
std::string panel_trace_lines(int frame, const std::vector<const panel*>& panels);

struct trace_point {
    int frame = 0;
    int panel = 0;
    int x = 0;
    int y = 0;
    int alpha = 0;
    bool critical = false;
    std::string number;
};

// Parses a record; false with *error ("N: what", N the line) for a malformed line.
bool parse_panel_trace(const std::string& text, std::vector<trace_point>* points,
                       std::string* error);

}  // namespace standin
