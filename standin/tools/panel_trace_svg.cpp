// panel_trace_svg RECORD SVG [TITLE]: draws a record of the damage numbers on
// screen (written by the stand-in engine) as an SVG picture.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "common/shown_text.h"
#include "standin/file_text.h"
#include "standin/panel_trace.h"
#include "standin/tools/panel_trace_picture.h"

namespace {

// The picture of the record, or the error that stood in its way.
std::string draw(const std::string& record, const std::string& picture, const std::string& title) {
    const standin::file_read text = standin::read_file(record, standin::largest_panel_record);
    if (!text.read)
        return standin::read_error(record, "a panel record", standin::largest_panel_record,
                                   text.found);
    std::vector<standin::trace_point> points;
    std::string error;
    if (!standin::parse_panel_trace(text.text, &points, &error)) return record + ":" + error;
    return standin::write_file(picture, "a picture", standin::panel_trace_svg(points, title));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: panel_trace_svg RECORD SVG [TITLE]\n");
        return 2;
    }
    std::string error;
    try {
        error = draw(argv[1], argv[2], argc == 4 ? argv[3] : "Damage numbers");
    } catch (const std::bad_alloc&) {
        error = std::string(argv[1]) + ": memory ran out while drawing its picture";
    } catch (const std::exception& e) {
        error = std::string(argv[1]) + ": " + e.what() + " while drawing its picture";
    }
    if (error.empty()) return 0;
    // A path is shown safely, whatever bytes it holds.
    std::fprintf(stderr, "%s\n", tarnvale::shown_text(error, tarnvale::beyond_ascii::kept).c_str());
    return 1;
}
