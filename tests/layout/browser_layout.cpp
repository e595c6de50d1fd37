/*
 * Measures a page by letting the browser do it: a copy of the page gets a script added, headless
 * Chromium loads the copy and prints the finished DOM, and the findings are cut out of that output
 * and parsed. The script measures boxes and lines after layout and writes its report as plain
 * lines between a start word and an end word, one fault to a line. The same script and the same
 * parser are also offered separately, for a page that is already open in a browser. Failures to
 * measure come back as text in the result's error, apart from the faults found.
 */
#include "browser_layout.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/child_process.h"

namespace tarnvale_test {

namespace {

namespace fs = std::filesystem;

// Runs in the page once it is laid out, and leaves its findings in a
// comment at the end of the document, which the browser's dump of the DOM
// then holds; its value is the same findings.
const char* const measuring_script = R"js(
(function () {
  const slack = 0.5;
  const faults = [];
  let texts = 0;
  const overlap = (a, b) =>
    Math.min(a.right, b.right) - Math.max(a.left, b.left) > slack &&
    Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > slack;
  const inside = (a, b) =>
    a.left >= b.left - slack && a.right <= b.right + slack &&
    a.top >= b.top - slack && a.bottom <= b.bottom + slack;
  const name = (t) => JSON.stringify(t.textContent.trim().slice(0, 60)).replace(/--/g, '- -');
  const boxes = (svg, selector) => [...svg.querySelectorAll(selector)]
    .map((e) => ({ e, box: e.getBoundingClientRect() }))
    .filter((b) => b.box.width > 0 && b.box.height > 0);
  const drawings = [...document.querySelectorAll('svg')]
    .filter((s) => !(s.parentElement && s.parentElement.closest('svg')));
  drawings.forEach((svg, d) => {
    const where = 'drawing ' + (d + 1) + ': text ';
    const drawing = svg.getBoundingClientRect();
    const words = boxes(svg, 'text');
    const frames = boxes(svg, '.frame');
    const bars = boxes(svg, '.bar');
    texts += words.length;
    words.forEach((w, i) => {
      if (!inside(w.box, drawing)) faults.push(where + name(w.e) + ' leaves its drawing');
      if (frames.some((f) => overlap(w.box, f.box) && !inside(w.box, f.box)))
        faults.push(where + name(w.e) + ' crosses the edge of a frame');
      if (bars.some((b) => overlap(w.box, b.box))) faults.push(where + name(w.e) + ' covers a bar');
      for (const other of words.slice(i + 1))
        if (overlap(w.box, other.box))
          faults.push(where + name(w.e) + ' overlaps ' + name(other.e));
    });
  });
  // Lines and series drawn over each other, in the drawing's own pixels.
  // Coordinates are written to a tenth of a pixel: within 0.75 of each
  // other, a 2-pixel line hides the one under it.
  const over = 0.75;
  const near = (p, q) => Math.abs(p.x - q.x) <= over && Math.abs(p.y - q.y) <= over;
  const point = (e, x, y) => new DOMPoint(x, y).matrixTransform(e.getCTM());
  const same = (s, t) => (near(s[0], t[0]) && near(s[1], t[1])) || (near(s[0], t[1]) && near(s[1], t[0]));
  const at = (p) => '(' + Math.round(p.x) + ', ' + Math.round(p.y) + ')';
  drawings.forEach((svg, d) => {
    const where = 'drawing ' + (d + 1) + ': ';
    const lines = [...svg.querySelectorAll('line')].map((l) => [
      point(l, l.x1.baseVal.value, l.y1.baseVal.value),
      point(l, l.x2.baseVal.value, l.y2.baseVal.value)]);
    lines.forEach((l, i) => {
      if (lines.slice(i + 1).some((o) => same(l, o)))
        faults.push(where + 'two lines drawn over each other from ' + at(l[0]) + ' to ' + at(l[1]));
    });
    // A series is hidden when every stretch of it lies under a stretch of
    // a series drawn after it; then it carries the class "under", and the
    // drawing's words say so.
    // A trace's guide, its own path drawn faint under it, is no series.
    const series = [...svg.querySelectorAll('polyline:not(.guide)')].map((e) => {
      const p = [...e.points].map((q) => point(e, q.x, q.y));
      return { e, stretches: p.slice(1).map((q, k) => [p[k], q]) };
    }).filter((s) => s.stretches.length > 0);
    const noted = [...svg.querySelectorAll('text')].some((t) => /under/.test(t.textContent));
    series.forEach((s, i) => {
      const later = series.slice(i + 1);
      const hidden = s.stretches.every((t) => later.some((o) => o.stretches.some((u) => same(t, u))));
      const marked = s.e.classList.contains('under');
      const from = at(s.stretches[0][0]);
      if (hidden && !marked) faults.push(where + 'a series from ' + from + ' lies under another without a sign');
      if (hidden && marked && !noted) faults.push(where + 'a series from ' + from + ' lies under another and no words say so');
      if (marked && !hidden) faults.push(where + 'a series from ' + from + ' is marked as under another but shows');
    });
  });
  const report = ['layout-result', 'drawings ' + drawings.length, 'texts ' + texts]
    .concat(faults.map((f) => 'fault ' + f), ['layout-end']);
  document.documentElement.appendChild(document.createComment('\n' + report.join('\n') + '\n'));
  return report.join('\n');
})();
)js";

// The page with the script added at its end: in an HTML page before
// </body>, in an SVG picture before </svg>.
std::string with_script(const std::string& page, bool picture) {
    // The last closing tag is the one wanted: an SVG picture may nest further <svg> elements, and
    // the script has to come after all the drawings it measures.
    const std::string end = picture ? "</svg>" : "</body>";
    // An SVG file is parsed as XML, where the script's "<" and "&&" would be markup errors, hence
    // the CDATA section. HTML takes a script's content as raw text and needs none.
    const std::string script =
        picture ? "<script><![CDATA[" + std::string(measuring_script) + "]]></script>"
                : "<script>" + std::string(measuring_script) + "</script>";
    std::string measured = page;
    const std::size_t at = measured.rfind(end);
    // A page without the closing tag gets the script appended at its very end.
    measured.insert(at == std::string::npos ? measured.size() : at, script);
    return measured;
}

// Folders are tried in PATH order and, within each folder, names in the order given, so a
// "chromium-browser" in an earlier folder wins over a "chromium" in a later one. Gives "" when
// nothing matches or PATH is unset.
std::string on_path(const std::vector<std::string>& names) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        for (const std::string& name : names) {
            const fs::path candidate = fs::path(folder) / name;
            // An empty PATH entry would leave the bare name, which would be looked up in the
            // current folder.
            if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
    return "";
}

}  // namespace

// A variable set to "" counts as unset. A setting that isn't empty is used as it stands, without a
// look at whether such a program exists.
std::string chromium_program() {
    const char* setting = std::getenv("TARNVALE_CHROMIUM");
    return setting && *setting ? std::string(setting) : on_path({"chromium", "chromium-browser"});
}

page_layout measure_layout(const std::string& path, const std::string& scratch) {
    page_layout result;
    const std::string chromium = chromium_program();
    if (chromium.empty()) {
        result.error = "no chromium on the PATH (set TARNVALE_CHROMIUM to use another)";
        return result;
    }
    fs::create_directories(scratch);
    const bool picture = fs::path(path).extension() == ".svg";
    const fs::path copy =
        fs::absolute(fs::path(scratch) / (picture ? "measured.svg" : "measured.html"));
    write_file(copy.string(), with_script(read_file(path), picture));
    const fs::path profile = fs::absolute(fs::path(scratch) / "chromium-profile");
    // A run that was cut short may have left its profile behind; this one starts from none.
    fs::remove_all(profile);

    std::vector<std::string> words;
    const std::string limit = on_path({"timeout"});
    // With timeout found, the command reads "timeout 120 chromium ...", and a browser that hangs
    // is stopped after 120 seconds with an exit code other than 0. Without it the browser runs
    // with no limit.
    if (!limit.empty()) words = {limit, "120"};
    words.insert(words.end(),
                 {chromium, "--headless", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--user-data-dir=" + profile.string(), "--window-size=1400,1000"});
    // Chromium's sandbox refuses to run as root.
    if (geteuid() == 0) words.push_back("--no-sandbox");
    words.insert(words.end(), {"--dump-dom", "file://" + copy.string()});
    // The first word is the program to run: timeout when it was found, else Chromium itself.
    const finished_program browser = run_program(words.front(), words, scratch, "");
    fs::remove_all(profile);

    // The dump holds the script's source as well, where these words stand in quotes. The line
    // break after "layout-result" occurs only in the report, and searching for the end from there
    // passes over the source's own "layout-end".
    const std::size_t from = browser.output.find("layout-result\n");
    const std::size_t to = browser.output.find("layout-end", from);
    if (browser.exit_code != 0 || from == std::string::npos || to == std::string::npos) {
        // The counts stay 0 here, so a caller has to look at error before reading an empty fault
        // list as a good layout.
        result.error = chromium + " exited with " + std::to_string(browser.exit_code) +
                       " and no measurement: " + browser.error.substr(0, 2000);
        return result;
    }
    return layout_of_findings(browser.output.substr(from, to - from));
}

// Evaluating the script also appends its findings to the document as a comment, so each further
// evaluation in the same page adds another.
std::string layout_measuring_script() {
    return measuring_script;
}

// Goes by how each line starts: "drawings 8" gives 8, "texts 9" gives 9, and "fault drawing 4:
// ..." is kept from "drawing 4" on. Other lines are skipped, so the start and end words may be
// left in. A fault can't spread over two lines, as the script quotes a drawing's text as JSON,
// which escapes line breaks.
page_layout layout_of_findings(const std::string& findings) {
    page_layout result;
    std::istringstream lines(findings);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("drawings ", 0) == 0) result.drawings = std::stoi(line.substr(9));
        if (line.rfind("texts ", 0) == 0) result.texts = std::stoi(line.substr(6));
        if (line.rfind("fault ", 0) == 0) result.faults.push_back(line.substr(6));
    }
    return result;
}

}  // namespace tarnvale_test
