// Where a program's output first departs from its golden file, in a few
// lines a reader can act on, instead of two whole files side by side.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace tarnvale_test {

inline std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// "" when output is golden; else the first line that differs (and the
// column where it does), the three lines before it, and the next three lines
// of each, long lines cut to the part around the column.
inline std::string golden_difference(const std::string& golden, const std::string& output) {
    if (golden == output) return "";
    const std::vector<std::string> want = text_lines(golden), got = text_lines(output);
    std::size_t line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
    std::size_t column = 0;
    if (line < want.size() && line < got.size())
        while (column < want[line].size() && column < got[line].size() &&
               want[line][column] == got[line][column])
            ++column;
    constexpr std::size_t context = 3, shown = 100;
    const std::size_t from = column > shown / 2 ? column - shown / 2 : 0;
    auto show = [&](const char* mark, const std::vector<std::string>& lines, std::size_t i) {
        const std::string& l = lines[i];
        const std::size_t start = i == line ? std::min(from, l.size()) : 0;
        std::string part = (start > 0 ? "..." : "") + l.substr(start, shown);
        if (start + shown < l.size()) part += "...";
        return std::string(mark) + std::to_string(i + 1) + ": " + part + "\n";
    };
    std::string told = "first difference at line " + std::to_string(line + 1) + ", column " +
                       std::to_string(column + 1) + " (the golden file has " +
                       std::to_string(want.size()) + " lines, the output " +
                       std::to_string(got.size()) + ")\n";
    for (std::size_t i = line > context ? line - context : 0; i < line; ++i)
        told += show("    ", want, i);
    for (std::size_t i = line; i < std::min(line + context, want.size()); ++i)
        told += show("  - ", want, i);
    if (line >= want.size()) told += "  - (the golden file ends here)\n";
    for (std::size_t i = line; i < std::min(line + context, got.size()); ++i)
        told += show("  + ", got, i);
    if (line >= got.size()) told += "  + (the output ends here)\n";
    if (line == want.size() && line == got.size())
        told += "  (the same lines: the two differ in a line end at the very end)\n";
    return told;
}

}  // namespace tarnvale_test
