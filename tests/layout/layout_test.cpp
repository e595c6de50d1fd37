// The pictures laid out in a real browser: the pop-up numbers' picture and
// the balance report, with the demo's data and with long names and extreme
// numbers, measured in headless Chromium (see browser_layout.h). First the
// measurement itself, on drawings made to hold each fault. The 64-bit build
// has no launcher nor stand-in engine: it lays out the workbench's pages
// alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browser_layout.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;

std::string scratch(const std::string& name) {
    return (scratch_folder() / name).string();
}

std::string joined(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& f : faults) text += "\n  " + f;
    return text;
}

// Measures a page and expects it clean, with some text in some drawings.
void expect_clean_layout(const std::string& page, const std::string& what) {
    const page_layout layout = measure_layout(page, scratch("browser"));
    ASSERT_EQ(layout.error, "") << what;
    EXPECT_GT(layout.drawings, 0) << what;
    EXPECT_GT(layout.texts, 0) << what;
    EXPECT_TRUE(layout.faults.empty()) << what << ":" << joined(layout.faults);
}

// Each drawing but the last holds one fault. The first two are the faults
// the pictures used to have: the report's max HP label, drawn 4 pixels
// right of its marker, ran off the chart when the max HP lay at the highest
// damages (here a marker at 600 in a chart 620 wide); and the pop-up
// picture's end label of a single number sat across the plot's frame
// (from 68 over a frame from 90). Then a grid line under an axis line, drawn
// the other way round; a fighter's line wholly under another's, with no
// sign; and one marked as under another that shows. The last one's series
// under another (once moved into place) is marked and said to be, and its
// lines a pixel apart are two.
const char* const faulty_page = R"page(<!DOCTYPE html>
<html><head><style>svg text { font: 12px system-ui, sans-serif; } svg text.small { font-size: 11px; }</style></head><body>
<svg xmlns="http://www.w3.org/2000/svg" width="620" height="262"><rect class="bar" x="598" y="150" width="3" height="68"/><text class="small" x="604.4" y="40">max HP 167</text></svg>
<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="600"><rect class="frame" x="90" y="80" width="625" height="450" fill="none" stroke="#888"/><text x="67.7" y="100" font-size="12">#1: 5</text></svg>
<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100"><text x="10" y="50">first words</text><text x="40" y="54">second words</text></svg>
<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100"><rect class="bar" x="50" y="20" width="20" height="70"/><text x="40" y="60">on a bar</text></svg>
<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100"><line x1="40" y1="90" x2="290" y2="90" stroke="#eee"/><line x1="290" y1="90" x2="40" y2="90" stroke="#888"/><line x1="40" y1="60" x2="290" y2="60" stroke="#eee"/></svg>
<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100"><polyline points="10,80 100,50 200,20" fill="none" stroke="blue"/><polyline points="10,80 100,50 200,20 290,40" fill="none" stroke="red"/></svg>
<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100"><polyline class="under" points="10,80 100,50" fill="none" stroke="blue"/><polyline points="10,80 100,60" fill="none" stroke="red"/><text x="10" y="95">blue: under red</text></svg>
<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100"><rect class="frame" x="5" y="5" width="290" height="90"/><rect class="bar" x="200" y="20" width="20" height="70"/><text x="10" y="30">clear</text><text transform="translate(150 80) rotate(-90)">turned</text><polyline class="under" points="10,80 100,50" fill="none" stroke="blue"/><g transform="translate(5 0)"><polyline points="5,80 95,50" fill="none" stroke="red"/></g><text x="10" y="50">blue: under red</text><line x1="10" y1="90" x2="100" y2="90" stroke="#888"/><line x1="10" y1="91" x2="100" y2="91" stroke="#888"/></svg>
</body></html>
)page";

TEST(browser_layout, FindsTextOutOfPlaceAndLinesOrSeriesDrawnOverEachOther) {
    write_file(scratch("faulty.html"), faulty_page);
    const page_layout layout = measure_layout(scratch("faulty.html"), scratch("browser"));
    ASSERT_EQ(layout.error, "");
    EXPECT_EQ(layout.drawings, 8);
    EXPECT_EQ(layout.texts, 9);
    EXPECT_EQ(layout.faults,
              (std::vector<std::string>{
                  "drawing 1: text \"max HP 167\" leaves its drawing",
                  "drawing 2: text \"#1: 5\" crosses the edge of a frame",
                  "drawing 3: text \"first words\" overlaps \"second words\"",
                  "drawing 4: text \"on a bar\" covers a bar",
                  "drawing 5: two lines drawn over each other from (40, 90) to (290, 90)",
                  "drawing 6: a series from (10, 80) lies under another without a sign",
                  "drawing 7: a series from (10, 80) is marked as under another but shows",
              }))
        << joined(layout.faults);
}

#if TESTS_HOST_THE_PLUGIN
// --- The pop-up numbers' picture --------------------------------------------

std::string draw(const std::string& record, const std::string& title) {
    write_file(scratch("record.txt"), record);
    const std::string picture = scratch("picture.svg");
    fs::remove(picture);
    const finished_program drawn = run_program(program_folder() + DRAW_FILE,
                                               {DRAW_FILE, scratch("record.txt"), picture, title},
                                               scratch_folder().string(), "");
    EXPECT_EQ(drawn.exit_code, 0) << drawn.error;
    return picture;
}

// Many numbers at once, some at the ends of the var range, over a long
// battle: a crowded picture with wide labels.
std::string crowded_record() {
    std::string record;
    const char* const numbers[] = {"2097151", "-2097152", "0",       "999999", "7",      "-45",
                                   "123456",  "88",       "2097151", "1",      "640000", "-1"};
    for (int n = 0; n < 12; ++n)
        for (int frame = 1 + 30 * n; frame <= 60 + 30 * n; frame += 3) {
            const int y = (400 - (frame - 30 * n)) * 1024;
            const int alpha = (100 - (frame - 1 - 30 * n)) * 1024;
            record += std::to_string(frame) + " " + std::to_string(n + 1) + " 0 " +
                      std::to_string(y) + " " + std::to_string(alpha) +
                      (n % 3 ? " normal " : " critical ") + numbers[n] + "\n";
        }
    return record;
}

// The demo battle's own record, from the built launcher.
std::string demo_record() {
    const fs::path folder = scratch_folder() / "demo_run";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(DEMO_FOLDER) / "tarnvale.wdl", folder / "tarnvale.wdl");
    setenv("STANDIN_PANELS", "panels.txt", 1);
    const finished_program game =
        run_program(program_folder() + LAUNCHER_FILE, {LAUNCHER_FILE}, folder.string(), "");
    unsetenv("STANDIN_PANELS");
    EXPECT_EQ(game.exit_code, 0) << game.error;
    return read_file((folder / "panels.txt").string());
}

TEST(pop_up_picture, LaysItsWordsOutClearOfEachOtherAndOfItsFrame) {
    struct {
        const char* what;
        std::string record, title;
    } const cases[] = {
        {"the demo battle", demo_record(), "Tarnvale demo on Linux: damage numbers"},
        {"a single number for a single frame", "1 1 0 307200 102400 normal 5\n", "Damage numbers"},
        {"crossing numbers",
         "1 4 0 307200 102400 normal 35\n2 4 0 296960 76800 normal 35\n"
         "2 7 0 256000 102400 critical 120\n2 8 0 257024 102400 normal 12\n"
         "3 4 0 276480 51200 normal 35\n3 7 0 253952 81920 critical 120\n"
         "3 8 0 256000 51200 normal 12\n4 4 0 245760 25600 normal 35\n"
         "4 7 0 251904 61440 critical 120\n4 8 0 254976 0 normal 12\n"
         "5 7 0 249856 40960 critical 120\n6 9 0 204800 102400 normal -3\n",
         "Hand-made record & <crossings>"},
        {"a crowded battle with extreme numbers and a long title", crowded_record(),
         "The Longest Battle Ever Fought Between The Heroes Of Tarnvale And The Mountain Trolls: "
         "damage numbers, every one of them"},
    };
    for (const auto& c : cases) expect_clean_layout(draw(c.record, c.title), c.what);
}
#endif  // TESTS_HOST_THE_PLUGIN

// --- The balance report --------------------------------------------------------

// Names far longer than the demo's, of wide and non-ASCII letters; levels
// and stats at the ends of the var range, so that damages saturate, go
// negative, are all critical, and lie far below or above the max HP.
const char* const extreme_roster = R"(
[[character]]
name = "Sir Reginald Bartholomew the Unyielding, Warden of the Northern Marches"
level = 20
base1 = 2000000
endurance = 2000000
base3 = 2000000
speed = 2000000
base5 = 2000000
base6 = 2000000

[[character]]
name = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"
level = 0.0009765625
base1 = 0
endurance = 0
base3 = 0
speed = 0
base5 = 0
base6 = 0

[[character]]
name = "Ældric Þórsson → «the Œuvre» ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ"
level = 7.5
base1 = -500
endurance = 3
base3 = -40
speed = 1
base5 = 12
base6 = 9

[[weapon]]
name = "the Exceedingly Heavy Two-Handed Greatsword of Endless Night"
magnitude = 2000000

[[weapon]]
name = "twig"
magnitude = -3

[[move]]
name = "Cataclysmic Overhead Strike From The Heavens Above The Clouds"
type = "weaponry"
magnitude = 100000
mastery = [1, 1000]

[[move]]
name = "poke"
type = "plain"
magnitude = 1
mastery = [100, 100]

[[fight]]
name = "The Last Stand of the Northern Marches Against the Endless Horde of the Night"
heroes = ["WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"]
foes = ["Sir Reginald Bartholomew the Unyielding, Warden of the Northern Marches"]
rounds = 100
)";

std::string report(const std::string& roster, const std::vector<std::string>& options) {
    const std::string page = scratch("report.html");
    fs::remove(page);
    std::vector<std::string> words = {BALANCE_FILE, roster, "--report", page};
    words.insert(words.end(), options.begin(), options.end());
    const finished_program run =
        run_program(program_folder() + BALANCE_FILE, words, scratch_folder().string(), "");
    EXPECT_EQ(run.exit_code, 0) << run.error;
    return page;
}

TEST(balance_report, LaysItsWordsOutClearOfEachOtherOfItsBarsAndOfItsEdges) {
    expect_clean_layout(report(std::string(DEMO_FOLDER) + "/roster.toml", {}), "the demo roster");
    write_file(scratch("extreme.toml"), extreme_roster);
    expect_clean_layout(report(scratch("extreme.toml"), {"--hits", "3"}),
                        "long names and extreme numbers");
    expect_clean_layout(
        report(std::string(DEMO_FOLDER) + "/roster.toml", {"--fights-only", "--sample", "10000"}),
        "the demo fight, sampled");
}

// A sweep's line charts: a grid with a goal, a thousand values ending at the
// roster's own, and the extreme roster's names and numbers (its warnings at
// the top).
TEST(balance_report, LaysASweepsChartsOutClearOfEachOtherAndOfTheirEdges) {
    const std::string demo = std::string(DEMO_FOLDER) + "/roster.toml";
    expect_clean_layout(report(demo, {"--vary", "character.troll.level=6..10", "--vary",
                                      "weapon.\"troll club\".magnitude=1..30", "--attacker",
                                      "troll", "--want", "ko(3) >= 50%"}),
                        "a grid of the demo roster");
    expect_clean_layout(
        report(demo, {"--vary", "weapon.\"troll club\".magnitude=-993..7", "--attacker", "troll",
                      "--defender", "mira", "--matchups-only"}),
        "a thousand values, the roster's own the last");
    write_file(scratch("extreme.toml"), extreme_roster);
    expect_clean_layout(
        report(scratch("extreme.toml"), {"--hits", "2", "--vary", "weapon.twig.magnitude=-3..3"}),
        "long names and extreme numbers, swept");
}

// The drawings of a page (each <svg> ... </svg>) that hold these words.
std::vector<std::string> drawings_holding(const std::string& page, const std::string& words) {
    std::vector<std::string> found;
    for (std::size_t at = page.find("<svg"); at != std::string::npos;
         at = page.find("<svg", at + 1)) {
        const std::string drawing = page.substr(at, page.find("</svg>", at) - at);
        if (drawing.find(words) != std::string::npos) found.push_back(drawing);
    }
    return found;
}

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

double number_attribute(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = element.find(key);
    return at == std::string::npos ? -1 : std::atof(element.c_str() + at + key.size());
}

// The elements of a drawing that start with opening, up to their end.
std::vector<std::string> elements(const std::string& drawing, const std::string& opening) {
    std::vector<std::string> found;
    for (std::size_t at = drawing.find(opening); at != std::string::npos;
         at = drawing.find(opening, at + 1))
        found.push_back(drawing.substr(at, drawing.find('>', at) + 1 - at));
    return found;
}

// Where a chart's y axis draws a value: its tick label's line (a label
// stands 4 pixels below its line).
double tick_at(const std::string& drawing, const std::string& label) {
    const std::size_t end = drawing.find(">" + label + "</text>");
    if (end == std::string::npos) return -1;
    const std::size_t start = drawing.rfind("<text", end);
    return number_attribute(drawing.substr(start, end - start), "y") - 4;
}

// Two heroes and a foe who cannot stand one hit, and a fight where no one
// has a move: its fighters wait for every round.
const char* const lopsided_roster = R"(
[[character]]
name = "giant"
level = 20
base1 = 20
endurance = 20
base3 = 20
speed = 20
base5 = 20
base6 = 20

[[character]]
name = "scarecrow"
level = 20
base1 = 20
endurance = 20
base3 = 20
speed = 20
base5 = 20
base6 = 20
moves = []

[[character]]
name = "mouse"
level = 1
base1 = 1
endurance = 1
base3 = 1
speed = 1
base5 = 1
base6 = 1
moves = []

[[weapon]]
name = "club"
magnitude = 20

[[move]]
name = "smash"
type = "weaponry"
magnitude = 20
mastery = [100, 100]

[[fight]]
name = "a sure thing"
heroes = ["giant"]
foes = ["mouse"]
rounds = 1

[[fight]]
name = "a standoff"
heroes = ["scarecrow"]
foes = ["mouse"]
rounds = 3
)";

// Charts that say what they show, laid out clean: a goal's band on the
// chart of its own number (its ko(3) drawn beside the run's ko(5); both
// ends of a range, a strip for "=") and the values that meet it ringed; a grid's line under
// another's marked and named in the legend; a chart of zeros, a fight no round ends and a fighter
// never left standing said in words, not scaled to some top.
TEST(balance_report, ChartsSayWhatTheyShowAndLayTheirWordsOutClear) {
    const std::string demo = std::string(DEMO_FOLDER) + "/roster.toml";
    std::string page = read_file(report(demo, {"--vary", "character.troll.level=6..10", "--vary",
                                               "weapon.\"troll club\".magnitude=1..30",
                                               "--attacker", "troll", "--want", "ko(3) >= 50%"}));
    const std::vector<std::string> goal_charts =
        drawings_holding(page, "Knock-out after 3 hits (the goal's)");
    ASSERT_EQ(goal_charts.size(), 3u) << "one for each defender";
    for (const std::string& chart : goal_charts) {
        EXPECT_EQ(count(chart, "<rect class=\"goal\""), 2) << "the key's and the band";
        EXPECT_NE(chart.find("wanted: ko(3) &gt;= 50%"), std::string::npos);
        EXPECT_GT(count(chart, "<circle class=\"met\""), 1) << "the key's and the values'";
    }
    EXPECT_TRUE(
        drawings_holding(page, "Knock-out after 5 hits").at(0).find("<rect class=\"goal\"") ==
        std::string::npos)
        << "the goal wants nothing of ko(5)";
    const std::vector<std::string> hidden = drawings_holding(page, "<polyline class=\"under\"");
    ASSERT_FALSE(hidden.empty());
    for (const std::string& chart : hidden)
        EXPECT_NE(chart.find(", under the line of "), std::string::npos);
    expect_clean_layout(scratch("report.html"), "a grid with a goal of ko(3)");

    page = read_file(report(demo, {"--vary", "character.troll.level=6..10", "--fights-only",
                                   "--want", "heroes_win >= 80%"}));
    const std::string undecided = drawings_holding(page, ">Undecided<").at(0);
    EXPECT_NE(undecided.find(">0% at every value"), std::string::npos);
    EXPECT_EQ(undecided.find("0.01%"), std::string::npos) << "scaled to a top";
    EXPECT_EQ(count(drawings_holding(page, ">Heroes win<").at(0), "<rect class=\"goal\""), 2);
    expect_clean_layout(scratch("report.html"), "a fight's sweep with a goal");

    // A band between two ends and one of a single number, each where the
    // axis draws its numbers.
    page = read_file(report(demo, {"--vary", "weapon.\"troll club\".magnitude=1..30", "--attacker",
                                   "troll", "--defender", "aldric", "--want",
                                   "mean >= 20 and mean <= 40 and hits_to_half = 4"}));
    const std::string mean = drawings_holding(page, ">Mean damage<").at(0);
    const std::vector<std::string> mean_band = elements(mean, "<rect class=\"goal\"");
    ASSERT_EQ(mean_band.size(), 2u);
    EXPECT_NEAR(number_attribute(mean_band[1], "y"), tick_at(mean, "40"), 0.1);
    EXPECT_NEAR(number_attribute(mean_band[1], "y") + number_attribute(mean_band[1], "height"),
                tick_at(mean, "20"), 0.1);
    const std::string half = drawings_holding(page, ">Hits to 50%<").at(0);
    const std::vector<std::string> strip = elements(half, "<rect class=\"goal\"");
    ASSERT_EQ(strip.size(), 2u);
    EXPECT_NEAR(number_attribute(strip[1], "y") + number_attribute(strip[1], "height") / 2,
                tick_at(half, "4"), 0.1);
    EXPECT_NE(half.find(">wanted: hits_to_half = 4<"), std::string::npos);
    EXPECT_EQ(
        elements(drawings_holding(page, ">Critical hit<").at(0), "<rect class=\"goal\"").size(), 0u)
        << "the goal wants nothing of it";
    expect_clean_layout(scratch("report.html"), "a band between two ends and one of one number");

    write_file(scratch("lopsided.toml"), lopsided_roster);
    page = read_file(report(scratch("lopsided.toml"), {"--fights-only"}));
    const std::vector<std::string> mouse = drawings_holding(page, ">mouse (1): HP left<");
    ASSERT_EQ(mouse.size(), 2u);
    for (const std::string& chart : mouse) {
        EXPECT_EQ(chart.find(">It falls in every fight<") != std::string::npos, &chart == &mouse[0])
            << "it falls to the giant, and stands the scarecrow's waiting";
        EXPECT_EQ(chart.find("0.0001%"), std::string::npos) << "scaled to a top";
    }
    const std::vector<std::string> ends = drawings_holding(page, ">The round the fight ends in<");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].find("No round ends the fight"), std::string::npos);
    EXPECT_NE(ends[1].find(">No round ends the fight: it is undecided every time<"),
              std::string::npos);
    expect_clean_layout(scratch("report.html"), "a sure thing and a standoff");
}

// --- The audit's page -----------------------------------------------------------

std::string audit_page(const std::string& log, const std::vector<std::string>& options) {
    const std::string page = scratch("audit.html");
    fs::remove(page);
    std::vector<std::string> words = {BALANCE_FILE, "audit", log, "--report", page};
    words.insert(words.end(), options.begin(), options.end());
    const finished_program run =
        run_program(program_folder() + BALANCE_FILE, words, scratch_folder().string(), "");
    EXPECT_NE(run.exit_code, 2) << run.error;
    return page;
}

TEST(audit_page, LaysItsWordsOutClearOfEachOtherOfItsBarsAndOfItsEdges) {
    const std::string log = read_file(std::string(DEMO_FOLDER) + "/expected_log.txt");
    write_file(scratch("demo_log.txt"), log);
    expect_clean_layout(
        audit_page(scratch("demo_log.txt"),
                   {"--roster", std::string(DEMO_FOLDER) + "/roster.toml", "--locate"}),
        "the demo's log");
    // Thousands of rolls in a band, and every account a roster difference.
    std::string many;
    for (int i = 0; i < 1500; ++i) many += log;
    write_file(scratch("long_log.txt"), many);
    write_file(scratch("extreme.toml"), extreme_roster);
    expect_clean_layout(audit_page(scratch("long_log.txt"), {"--roster", scratch("extreme.toml")}),
                        "a long log against another roster");
}

}  // namespace
}  // namespace tarnvale_test
