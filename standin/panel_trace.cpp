#include "standin/panel_trace.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace standin {
namespace {

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string fixed(double x, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return text;
}

}  // namespace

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

std::string panel_trace_svg(const std::vector<trace_point>& points, const std::string& title) {
    constexpr double width = 960, height = 540, left = 70, right = 180, top = 60, bottom = 60;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << ' ' << height << "\" font-family=\"sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#1b1d23\"/>\n";
    svg << "<text x=\"" << left << "\" y=\"32\" fill=\"#e8e8e8\" font-size=\"18\">" << escape(title)
        << "</text>\n";
    if (points.empty()) {
        svg << "<text x=\"" << left << "\" y=\"" << height / 2
            << "\" fill=\"#e8e8e8\" font-size=\"16\">No damage numbers were "
               "shown.</text>\n</svg>\n";
        return svg.str();
    }

    int first_frame = points.front().frame, last_frame = first_frame;
    double min_y = points.front().y / 1024.0, max_y = min_y;
    std::map<int, std::vector<trace_point>> traces;  // by panel serial, in creation order
    for (const trace_point& p : points) {
        first_frame = std::min(first_frame, p.frame);
        last_frame = std::max(last_frame, p.frame);
        min_y = std::min(min_y, p.y / 1024.0);
        max_y = std::max(max_y, p.y / 1024.0);
        traces[p.panel].push_back(p);
    }
    if (last_frame == first_frame) ++last_frame;
    if (max_y - min_y < 1) max_y = min_y + 1;
    const double plot_w = width - left - right, plot_h = height - top - bottom;
    auto sx = [&](int frame) {
        return left + (frame - first_frame) * plot_w / (last_frame - first_frame);
    };
    // Screen y grows downward, as on the engine's screen: a rising number
    // climbs the picture.
    auto sy = [&](int raw_y) { return top + (raw_y / 1024.0 - min_y) * plot_h / (max_y - min_y); };

    // Axes.
    svg << "<g stroke=\"#60646e\" stroke-width=\"1\">\n"
        << "<line x1=\"" << left << "\" y1=\"" << top << "\" x2=\"" << left << "\" y2=\""
        << top + plot_h << "\"/>\n"
        << "<line x1=\"" << left << "\" y1=\"" << top + plot_h << "\" x2=\"" << left + plot_w
        << "\" y2=\"" << top + plot_h << "\"/>\n</g>\n";
    svg << "<g fill=\"#a0a4ae\" font-size=\"12\">\n"
        << "<text x=\"" << left << "\" y=\"" << height - 22 << "\">frame " << first_frame
        << "</text>\n"
        << "<text x=\"" << left + plot_w << "\" y=\"" << height - 22
        << "\" text-anchor=\"end\">frame " << last_frame << "</text>\n"
        << "<text x=\"" << left - 8 << "\" y=\"" << top + 4 << "\" text-anchor=\"end\">y "
        << fixed(min_y) << "</text>\n"
        << "<text x=\"" << left - 8 << "\" y=\"" << top + plot_h << "\" text-anchor=\"end\">y "
        << fixed(max_y) << "</text>\n</g>\n";

    // One trace per number: segments fade with the panel's alpha.
    for (const auto& [serial, trace] : traces) {
        const bool critical = trace.front().critical;
        const char* colour = critical ? "#ff7a2f" : "#6cb6ff";
        svg << "<g class=\"trace " << (critical ? "critical" : "normal") << "\" data-panel=\""
            << serial << "\" data-number=\"" << escape(trace.front().number) << "\" stroke=\""
            << colour << "\" stroke-width=\"" << (critical ? 3 : 2)
            << "\" stroke-linecap=\"round\">\n";
        for (std::size_t i = 1; i < trace.size(); ++i) {
            const double opacity = std::clamp(trace[i].alpha / 1024.0 / 100.0, 0.0, 1.0);
            svg << "<line x1=\"" << fixed(sx(trace[i - 1].frame)) << "\" y1=\""
                << fixed(sy(trace[i - 1].y)) << "\" x2=\"" << fixed(sx(trace[i].frame))
                << "\" y2=\"" << fixed(sy(trace[i].y)) << "\" stroke-opacity=\""
                << fixed(opacity, 2) << "\"/>\n";
        }
        const trace_point& start = trace.front();
        if (critical)
            svg << "<circle cx=\"" << fixed(sx(start.frame)) << "\" cy=\"" << fixed(sy(start.y))
                << "\" r=\"7\" fill=\"#ff7a2f\" fill-opacity=\"0.35\"/>\n";
        svg << "<text x=\"" << fixed(sx(start.frame) + 6) << "\" y=\"" << fixed(sy(start.y) + 16)
            << "\" fill=\"" << colour << "\" stroke=\"none\" font-size=\"" << (critical ? 15 : 12)
            << "\"" << (critical ? " font-weight=\"bold\"" : "") << ">" << escape(start.number)
            << "</text>\n";
        svg << "</g>\n";
    }

    // Legend.
    const double lx = width - right + 20;
    svg << "<g font-size=\"13\" fill=\"#e8e8e8\">\n"
        << "<line x1=\"" << lx << "\" y1=\"" << top + 10 << "\" x2=\"" << lx + 30 << "\" y2=\""
        << top + 10 << "\" stroke=\"#6cb6ff\" stroke-width=\"2\"/><text x=\"" << lx + 38
        << "\" y=\"" << top + 14 << "\">normal hit</text>\n"
        << "<line x1=\"" << lx << "\" y1=\"" << top + 34 << "\" x2=\"" << lx + 30 << "\" y2=\""
        << top + 34 << "\" stroke=\"#ff7a2f\" stroke-width=\"3\"/><text x=\"" << lx + 38
        << "\" y=\"" << top + 38 << "\">critical hit</text>\n"
        << "<text x=\"" << lx << "\" y=\"" << top + 66
        << "\" fill=\"#a0a4ae\" font-size=\"11\">height: screen y</text>\n"
        << "<text x=\"" << lx << "\" y=\"" << top + 82
        << "\" fill=\"#a0a4ae\" font-size=\"11\">opacity: alpha</text>\n"
        << "<text x=\"" << lx << "\" y=\"" << top + 98 << "\" fill=\"#a0a4ae\" font-size=\"11\">"
        << traces.size() << " numbers</text>\n</g>\n";
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace standin
