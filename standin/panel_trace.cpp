/*
 * Turns the live panels of a frame into lines of seven space-separated fields and reads such lines
 * back into trace points, so a change to the writer's field order or look words needs the same
 * change in the parser.
 */
#include "standin/panel_trace.h"

#include <sstream>
#include <string_view>

#include "standin/file_text.h"

namespace standin {

std::string panel_trace_lines(int frame, const std::vector<const panel*>& panels) {
    std::string lines;
    for (const panel* p : panels) {
        // The number is the digits clause's last field; a critical look puts
        // a bitmap behind the digits.
        std::string number = "-";
        const auto digits = p->clauses.find("digits");
        // Without a comma rfind gives npos, and npos + 1 wraps to 0, so the whole clause is taken.
        // With no clause at all the "-" still fills the seventh field, which the parser requires.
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
    line_reader lines(text);
    for (std::string_view line; lines.next(&line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields{std::string(line)};
        trace_point p;
        std::string look, extra;
        if (!(fields >> p.frame >> p.panel >> p.x >> p.y >> p.alpha >> look >> p.number) ||
            (fields >> extra) || (look != "normal" && look != "critical")) {
            *error = std::to_string(lines.number()) +
                     ": expected <frame> <panel> <x> <y> <alpha> normal|critical <number>";
            // The points of the lines before this one stay in *points, so a caller must go by the
            // return value.
            return false;
        }
        p.critical = look == "critical";
        points->push_back(p);
    }
    return true;
}

}  // namespace standin
