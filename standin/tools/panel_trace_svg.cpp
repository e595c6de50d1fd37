// panel_trace_svg RECORD SVG [TITLE]: draws a record of the damage numbers on
// screen (written by the stand-in engine) as an SVG picture.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standin/panel_trace.h"
#include "standin/tools/panel_trace_picture.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: panel_trace_svg RECORD SVG [TITLE]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "panel_trace_svg: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<standin::trace_point> points;
    std::string error;
    if (!standin::parse_panel_trace(text.str(), &points, &error)) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << standin::panel_trace_svg(points, argc == 4 ? argv[3] : "Damage numbers");
    if (!out) {
        std::fprintf(stderr, "panel_trace_svg: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
