// The damage numbers' picture, drawn by the built panel_trace_svg from small
// hand-made records: what a designer must be able to read off it at a glance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "standin/engine.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/xml_check.h"

namespace tarnvale_test {
namespace {

// Two numbers whose traces cross (the first rises fast through the slow
// second), a third that appears beside the second in the same frame, then a
// fourth shown for a single frame. The panel serials do not start at 1: the
// attacks are still numbered 1, 2, 3, 4 in creation order.
const char* const crossing_record =
    "# frame panel x y alpha look number\n"
    "1 4 0 307200 102400 normal 35\n"
    "2 4 0 296960 76800 normal 35\n"
    "2 7 0 256000 102400 critical 120\n"
    "2 8 0 257024 102400 normal 12\n"
    "3 4 0 276480 51200 normal 35\n"
    "3 7 0 253952 81920 critical 120\n"
    "3 8 0 256000 51200 normal 12\n"
    "4 4 0 245760 25600 normal 35\n"
    "4 7 0 251904 61440 critical 120\n"
    "4 8 0 254976 0 normal 12\n"
    "5 7 0 249856 40960 critical 120\n"
    "6 9 0 204800 102400 normal -3\n";

#if defined(_WIN32)
// Goes into the title that SetUp sends and that the title test expects back, so both sides follow
// the build by themselves.
const char* const platform = "Windows";
#else
const char* const platform = "Linux";
#endif

// A command-line word as the program receives it: on Windows the words are
// joined into one line, so a word with spaces needs its quotes.
std::string word(const std::string& text) {
#if defined(_WIN32)
    // Adds the quotes and escapes nothing, so the text must hold no double quote and must not end
    // in a backslash, which would swallow the closing quote.
    return '"' + text + '"';
#else
    return text;
#endif
}

finished_program draw(const std::string& record, const std::vector<std::string>& title) {
    write_file("record.txt", record);
    std::remove("picture.svg");
    std::vector<std::string> command_line = {DRAW_FILE, "record.txt", "picture.svg"};
    command_line.insert(command_line.end(), title.begin(), title.end());
    return run_program(standin::program_folder() + DRAW_FILE, command_line,
                       scratch_folder().string(), "");
}

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    // Moves on by one character, not by the length of the piece, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Every element that starts with opening (e.g. "<g class=\"trace "), up to
// and including closing.
std::vector<std::string> elements(const std::string& svg, const std::string& opening,
                                  const std::string& closing) {
    // A plain text search that knows nothing of nesting: an element ends at the first closing
    // after its opening, so a group holding another group would be cut at the inner "</g>".
    // Openings match character for character, which ties callers to the order in which the tool
    // writes its attributes. Results keep document order.
    std::vector<std::string> found;
    for (std::size_t at = svg.find(opening); at != std::string::npos;
         at = svg.find(opening, at + 1)) {
        const std::size_t end = svg.find(closing, at);
        // With no closing from here on, a later opening could not have one either, so the search
        // ends and the unclosed element is left out.
        if (end == std::string::npos) break;
        found.push_back(svg.substr(at, end + closing.size() - at));
    }
    return found;
}

std::string attribute(const std::string& element, const std::string& name) {
    // The leading space and the trailing =" make the whole name match: "x" is not found in "cx",
    // nor "stroke" in "stroke-width".
    const std::string key = ' ' + name + "=\"";
    // Searches the children's text as well and takes the first hit, so for a group its own tag
    // wins if it has the attribute; otherwise a child's value would be returned.
    const std::size_t at = element.find(key);
    if (at == std::string::npos) return "";
    const std::size_t from = at + key.size();
    return element.substr(from, element.find('"', from) - from);
}

// An absent attribute gives an empty text, which atof reads as 0, so a missing coordinate shows up
// as 0 and not as a failure of its own.
double number_attribute(const std::string& element, const std::string& name) {
    return std::atof(attribute(element, name).c_str());
}

// Everything between the end of the first tag and the last "</", with inner tags and entities left
// as written: an ampersand comes back as &amp;, not decoded.
std::string content(const std::string& element) {
    const std::size_t from = element.find('>') + 1;
    return element.substr(from, element.rfind("</") - from);
}

// The number a label reads and its coordinate in the picture, kept together so that a test can
// compare the two orders.
struct tick {
    double value, at;
};

// An axis's tick labels: their values and where they are drawn along it.
std::vector<tick> ticks(const std::string& svg, const std::string& axis, const char* along) {
    std::vector<tick> found;
    for (const std::string& g : elements(svg, "<g class=\"axis " + axis + "\"", "</g>"))
        for (const std::string& t : elements(g, "<text class=\"tick\"", "</text>"))
            found.push_back({std::atof(content(t).c_str()), number_attribute(t, along)});
    return found;
}

// Draws the crossing record afresh before each test and leaves the picture's text and its trace
// groups ready. A failed ASSERT in SetUp keeps the test body from running, so the bodies may rely
// on a well-formed svg.
class picture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The ampersand and angle brackets would break the XML if the tool copied them unescaped,
        // and the spaces check that the title arrives as one word.
        const std::string title = std::string("Hand-made record & <crossings> on ") + platform;
        const finished_program drawn = draw(crossing_record, {word(title)});
        ASSERT_EQ(drawn.exit_code, 0) << drawn.error;
        svg_ = read_file("picture.svg");
        std::string root;
        ASSERT_EQ(xml_fault(svg_, &root), "");
        ASSERT_EQ(root, "svg");
        // The space after "trace" lets both looks match, "trace normal" and "trace critical".
        // Document order is kept, so index 0 is expected to be attack 1.
        traces_ = elements(svg_, "<g class=\"trace ", "</g>");
    }
    std::string svg_;
    std::vector<std::string> traces_;
};

TEST_F(picture, TitleNamesThePlatformTheCallerGave) {
    const std::vector<std::string> titles = elements(svg_, "<text class=\"title\"", "</text>");
    ASSERT_EQ(titles.size(), 1u);
    // content decodes no entities, so the expected title is spelled in its escaped form.
    EXPECT_EQ(content(titles[0]),
              std::string("Hand-made record &amp; &lt;crossings&gt; on ") + platform);
}

TEST_F(picture, OneTraceGroupPerNumberNumberedInCreationOrder) {
    struct expected_trace {
        const char* look;
        const char* attack;
        const char* number;
        int points;
    };
    // Panels 4, 7, 8 and 9 become attacks 1 to 4. The points are the record lines of each panel:
    // panel 8 appears in frames 2, 3 and 4, so it has 3.
    const expected_trace expected[] = {{"normal", "1", "35", 4},
                                       {"critical", "2", "120", 4},
                                       {"normal", "3", "12", 3},
                                       {"normal", "4", "-3", 1}};
    ASSERT_EQ(traces_.size(), std::size(expected));
    for (std::size_t i = 0; i < traces_.size(); ++i) {
        SCOPED_TRACE("attack " + std::string(expected[i].attack));
        const std::string& g = traces_[i];
        EXPECT_EQ(attribute(g, "class"), std::string("trace ") + expected[i].look);
        EXPECT_EQ(attribute(g, "data-attack"), expected[i].attack);
        EXPECT_EQ(attribute(g, "data-number"), expected[i].number);
        // A label where the number starts and one where it ends, each with
        // the attack's number and its damage.
        const std::string label = "#" + std::string(expected[i].attack) + ": " + expected[i].number;
        const std::vector<std::string> starts =
            elements(g, "<text class=\"label start\"", "</text>");
        const std::vector<std::string> ends = elements(g, "<text class=\"label end\"", "</text>");
        ASSERT_EQ(starts.size(), 1u);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(content(starts[0]), label);
        EXPECT_EQ(content(ends[0]), label);
        // One continuous stroke through every point of the record, and its
        // start and end marks.
        const std::vector<std::string> strokes = elements(g, "<polyline class=\"stroke\"", "/>");
        ASSERT_EQ(strokes.size(), 1u);
        // Each point is written as "x,y", so the commas count the points.
        EXPECT_EQ(count(attribute(strokes[0], "points"), ","), expected[i].points);
        EXPECT_EQ(count(g, "<circle class=\"start\""), 1);
        EXPECT_EQ(count(g, "<circle class=\"end\""), 1);
        EXPECT_EQ(count(g, "<polyline class=\"guide\""), 1);
    }
}

TEST_F(picture, StrokeOpacityFollowsTheAlphaAlongTheTrace) {
    ASSERT_GE(traces_.size(), 2u);
    // Each alpha of the record divided by 102400, which is full opacity: the first number's 76800
    // gives 0.75 and the second's 81920 gives 0.8. The fourth number is left out here because it
    // has a single point.
    const std::vector<std::vector<double>> alphas = {
        {1, 0.75, 0.5, 0.25}, {1, 0.8, 0.6, 0.4}, {1, 0.5, 0}};
    for (std::size_t i = 0; i < alphas.size(); ++i) {
        SCOPED_TRACE("trace " + std::to_string(i + 1));
        const std::string& g = traces_[i];
        const std::vector<std::string> gradients =
            elements(g, "<linearGradient", "</linearGradient>");
        ASSERT_EQ(gradients.size(), 1u);
        const std::string stroke = elements(g, "<polyline class=\"stroke\"", "/>").at(0);
        // The stroke must refer to the gradient of its own group; another trace's gradient would
        // fade it by the wrong alphas.
        EXPECT_EQ(attribute(stroke, "stroke"), "url(#" + attribute(gradients[0], "id") + ")");
        const std::vector<std::string> stops = elements(gradients[0], "<stop", "/>");
        ASSERT_EQ(stops.size(), alphas[i].size());
        for (std::size_t s = 0; s < stops.size(); ++s) {
            EXPECT_NEAR(number_attribute(stops[s], "stop-opacity"), alphas[i][s], 1e-3);
            // The frames are evenly spaced: so are the stops.
            EXPECT_NEAR(number_attribute(stops[s], "offset"), s / (stops.size() - 1.0), 1e-3);
        }
    }
    // A number shown for one frame has no length to fade along.
    EXPECT_EQ(count(traces_.at(3), "<linearGradient"), 0);
}

// The height axis is the rise: its values are the pixels above the
// record's lowest point, and grow up the picture as the numbers rise.
TEST_F(picture, AxesHaveTitlesAndTicksWithUpDrawnUp) {
    EXPECT_EQ(count(svg_, ">frame</text>"), 1);
    EXPECT_EQ(count(svg_, ">rise in pixels, above the lowest point</text>"), 1);

    const std::vector<tick> x = ticks(svg_, "x", "x"), y = ticks(svg_, "y", "y");
    ASSERT_GE(x.size(), 3u);
    ASSERT_GE(y.size(), 3u);
    for (std::size_t i = 1; i < x.size(); ++i) {
        EXPECT_GT(x[i].value, x[i - 1].value);
        EXPECT_GT(x[i].at, x[i - 1].at) << "later frames lie further right";
    }
    for (std::size_t i = 1; i < y.size(); ++i) {
        EXPECT_GT(y[i].value, y[i - 1].value);
        EXPECT_LT(y[i].at, y[i - 1].at) << "a greater rise lies higher up";
    }
    // The ticks cover the record's rise: its heights 300 (the lowest point
    // on screen) to 200 are 0 to 100 pixels up.
    EXPECT_EQ(y.front().value, 0);
    EXPECT_GE(y.back().value, 90);
    EXPECT_LE(y.back().value, 100);

    // The first number rose from 300 to 240: its end is drawn above its
    // start, its start at the tick of 0 and its end at a rise of 60, read
    // off the ticks.
    const std::string& first = traces_.at(0);
    const double start_y =
        number_attribute(elements(first, "<circle class=\"start\"", "/>").at(0), "cy");
    const double end_y =
        number_attribute(elements(first, "<circle class=\"end\"", "/>").at(0), "cy");
    EXPECT_LT(end_y, start_y);
    const double per_pixel = (y.front().at - y.back().at) / (y.back().value - y.front().value);
    EXPECT_NEAR(y.front().at - 4, start_y, 0.1) << "a tick's value stands 4 below its line";
    EXPECT_NEAR((y.front().at - 4 - end_y) / per_pixel, 60, 0.1);
}

TEST_F(picture, LabelsOfCrossingTracesStayClearOfEachOtherAndTheStrokesAndNearTheirMarks) {
    // A label's text and its box in picture coordinates: x0, y0 is the top left corner and x1, y1
    // the bottom right, with y growing downwards.
    struct placed {
        std::string text;
        double x0, y0, x1, y1;
    };
    std::vector<placed> labels;
    for (const std::string& g : traces_) {
        for (const char* kind : {"start", "end"}) {
            const std::string mark =
                elements(g, std::string("<circle class=\"") + kind + "\"", "/>").at(0);
            const std::string t =
                elements(g, std::string("<text class=\"label ") + kind + "\"", "</text>").at(0);
            // Generously wide for the font: digits, '#', ':' and a space.
            const double size = number_attribute(t, "font-size"), x = number_attribute(t, "x"),
                         y = number_attribute(t, "y");
            // The text's y is its baseline and its x is taken as the left end, so the box reaches
            // one font size up and 0.6 of it to the right per character: "#1: 35" at size 10 is 36
            // wide.
            const placed p{content(t), x, y - size, x + 0.6 * size * content(t).size(), y};
            const double mx = number_attribute(mark, "cx"), my = number_attribute(mark, "cy");
            // The horizontal gap between mark and box, 0 when the mark lies within the box's
            // width: for a box from 10 to 50, a mark at 4 gives 6 and one at 60 gives 10. The next
            // line does the same for the height.
            const double dx = std::max({p.x0 - mx, 0.0, mx - p.x1});
            const double dy = std::max({p.y0 - my, 0.0, my - p.y1});
            EXPECT_LT(std::hypot(dx, dy), 60) << p.text << " " << kind << " is far from its mark";
            labels.push_back(p);
        }
    }
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            const placed &a = labels[i], &b = labels[j];
            // Two boxes overlap only if their ranges overlap in both directions; the strict
            // comparisons let boxes that merely share an edge pass.
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                << a.text << " overlaps " << b.text;
        }
    // Nor does any label lie on a stroke: points every pixel or so along
    // every segment stay out of every label.
    for (const std::string& g : traces_) {
        const std::string points =
            attribute(elements(g, "<polyline class=\"stroke\"", "/>").at(0), "points");
        std::vector<std::pair<double, double>> corners;
        // Reads the "x,y x,y" list back into corners, one pair a round. After the last pair there
        // is no space, so substr takes the rest of the text and the position jumps to the end,
        // which stops the loop.
        for (std::size_t at = 0; at < points.size();) {
            const std::size_t comma = points.find(',', at), space = points.find(' ', comma);
            corners.emplace_back(std::atof(points.substr(at, comma - at).c_str()),
                                 std::atof(points.substr(comma + 1, space - comma - 1).c_str()));
            at = space == std::string::npos ? points.size() : space + 1;
        }
        // The labels of the trace itself are tested too, not just those of the others. A stroke of
        // a single point has no segment, so nothing is sampled for it.
        for (const placed& l : labels) {
            bool touched = false;
            for (std::size_t i = 1; i < corners.size(); ++i)
                for (int step = 0; step <= 200; ++step) {
                    const auto [x0, y0] = corners[i - 1];
                    const auto [x1, y1] = corners[i];
                    // 201 points from corner to corner, both included; on a segment 300 long they
                    // lie 1.5 apart.
                    const double t = step / 200.0, x = x0 + t * (x1 - x0), y = y0 + t * (y1 - y0);
                    touched = touched || (l.x0 < x && x < l.x1 && l.y0 < y && y < l.y1);
                }
            EXPECT_FALSE(touched) << l.text << " lies on the stroke of "
                                  << attribute(g, "data-attack");
        }
    }
}

TEST_F(picture, LegendExplainsEveryMark) {
    for (const char* mark : {"normal", "critical", "start", "end", "opacity", "guide", "label"}) {
        // The data-mark must follow the class directly in the tag for this opening to match, and
        // exactly one entry per mark is expected.
        const std::vector<std::string> entries = elements(
            svg_, std::string("<g class=\"legend-entry\" data-mark=\"") + mark + "\"", "</g>");
        ASSERT_EQ(entries.size(), 1u) << mark;
        EXPECT_NE(entries[0].find("</text>"), std::string::npos) << mark << " has no words";
    }
}

// Only the marks a picture holds, its label explained with its own first
// number; a record whose first number shows none explains the label without.
TEST(picture_legend, ExplainsOnlyTheMarksThereAreWithTheFirstNumber) {
    // marks holds the data-mark names in the order the legend draws them, since whole lists are
    // compared. In the first record the alpha stays at 102400, so no opacity entry is due; in the
    // second it drops to 51200, half opacity. The "-" of the third has no digits, so the legend
    // falls back to the placeholders N and DAMAGE.
    struct {
        const char* what;
        std::string record;
        std::vector<std::string> marks;
        const char* sample;
        const char* explained;
    } const cases[] = {
        {"normal numbers that never fade",
         "1 1 0 307200 102400 normal 87\n2 1 0 297200 102400 normal 87\n"
         "2 2 0 256000 102400 normal 5\n",
         {"normal", "start", "end", "label"},
         "#1: 87",
         "attack 1, 87 damage"},
        {"a critical number that fades, then a normal one",
         "1 3 0 307200 102400 critical 240\n2 3 0 297200 51200 critical 240\n"
         "3 4 0 256000 102400 normal 9\n",
         {"normal", "critical", "start", "end", "opacity", "guide", "label"},
         "#1: 240",
         "attack 1, 240 damage"},
        {"a number without digits",
         "1 1 0 307200 102400 normal -\n",
         {"normal", "start", "end", "label"},
         "#N: DAMAGE",
         "attack N and its damage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const finished_program drawn = draw(c.record, {});
        ASSERT_EQ(drawn.exit_code, 0) << drawn.error;
        const std::string svg = read_file("picture.svg");
        std::vector<std::string> marks;
        for (const std::string& e : elements(svg, "<g class=\"legend-entry\"", "</g>"))
            marks.push_back(attribute(e, "data-mark"));
        EXPECT_EQ(marks, c.marks);
        const std::string label =
            elements(svg, "<g class=\"legend-entry\" data-mark=\"label\"", "</g>").at(0);
        // The label entry holds two texts in this order: the sample as it looks in the picture,
        // then its explanation.
        const std::vector<std::string> words = elements(label, "<text", "</text>");
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(content(words[0]), c.sample);
        EXPECT_EQ(content(words[1]), c.explained);
    }
}

// A number shown for a single frame, and numbers at the record's first and
// last frames: every mark and label stays inside the plot's frame, clear of
// its edge (the labels' boxes taken generously wide for the font).
TEST(picture_frame, KeepsEveryMarkAndLabelClearOfItsEdge) {
    // The one-line record spans neither time nor height, so the scales cannot come from the
    // difference between its smallest and largest values; the crossing record puts marks at both
    // ends of the frames.
    for (const char* record : {"1 1 0 307200 102400 normal 5\n", crossing_record}) {
        SCOPED_TRACE(record);
        const finished_program drawn = draw(record, {});
        ASSERT_EQ(drawn.exit_code, 0) << drawn.error;
        const std::string svg = read_file("picture.svg");
        const std::string frame = elements(svg, "<rect class=\"frame\"", "/>").at(0);
        const double x0 = number_attribute(frame, "x"), y0 = number_attribute(frame, "y");
        const double x1 = x0 + number_attribute(frame, "width");
        const double y1 = y0 + number_attribute(frame, "height");
        for (const char* kind : {"<circle class=\"start\"", "<circle class=\"end\""})
            for (const std::string& mark : elements(svg, kind, "/>")) {
                const double x = number_attribute(mark, "cx"), y = number_attribute(mark, "cy");
                // The mark's centre must keep more than 10 from each side of the frame.
                EXPECT_TRUE(x - 10 > x0 && x + 10 < x1 && y - 10 > y0 && y + 10 < y1) << mark;
            }
        for (const std::string& t : elements(svg, "<text class=\"label ", "</text>")) {
            const double size = number_attribute(t, "font-size"), x = number_attribute(t, "x"),
                         y = number_attribute(t, "y");
            // Wider per character than the 0.6 of the crossing test: "#1: 5" at size 10 is taken
            // as 37.5 wide. Below the baseline, 0.3 of the font size is added for what hangs under
            // it.
            const double right = x + 0.75 * size * content(t).size();
            EXPECT_TRUE(x > x0 + 2 && right < x1 - 2 && y - size > y0 + 2 &&
                        y + 0.3 * size < y1 - 2)
                << t;
        }
    }
}

// A record with only its heading line is no error: the tool must exit with 0 and still write a
// well-formed picture that says it is empty.
TEST(picture_of_nothing, SaysSoUnderTheDefaultTitle) {
    const finished_program drawn = draw("# frame panel x y alpha look number\n", {});
    ASSERT_EQ(drawn.exit_code, 0) << drawn.error;
    const std::string svg = read_file("picture.svg");
    std::string root;
    EXPECT_EQ(xml_fault(svg, &root), "");
    EXPECT_NE(svg.find(">Damage numbers</text>"), std::string::npos);
    EXPECT_NE(svg.find("No damage numbers were shown."), std::string::npos);
    EXPECT_EQ(count(svg, "<g class=\"trace "), 0);
}

TEST(picture_of_a_bad_record, NamesTheFileAndLineAndDrawsNothing) {
    const char* const bad_lines[] = {"1 1 0 0 100 sideways 5\n",   // no such look
                                     "1 1 0 0 100 normal\n",       // no number
                                     "1 1 0 0 100 normal 5 6\n",   // one field too many
                                     "one 1 0 0 100 normal 5\n"};  // a frame that is no number
    for (const char* line : bad_lines) {
        SCOPED_TRACE(line);
        // The bad line comes second, after a good one, so the message must count lines to say 2,
        // and a record that was partly readable must still give no picture. The bad line has no
        // line break at its end, so an unfinished last line is read as well.
        const finished_program drawn = draw(std::string("1 1 0 0 100 normal 5\n") + line, {});
        EXPECT_EQ(drawn.exit_code, 1);
        // rfind from position 0 finds the text only at the very start, so this checks how the
        // message begins and leaves its remaining words open.
        EXPECT_EQ(drawn.error.rfind("record.txt:2: expected", 0), 0u) << drawn.error;
        // Meaningful because draw removed the old picture before the run.
        EXPECT_FALSE(std::ifstream("picture.svg").good());
    }
}

// Lines that end in a lone CR, as some editors save them, are lines.
TEST(picture_of_a_record_with_lone_crs, IsThePictureOfItsLines) {
    ASSERT_EQ(draw(crossing_record, {}).exit_code, 0);
    const std::string lf_picture = read_file("picture.svg");
    std::string cr_record = crossing_record;
    std::replace(cr_record.begin(), cr_record.end(), '\n', '\r');
    const finished_program drawn = draw(cr_record, {});
    ASSERT_EQ(drawn.exit_code, 0) << drawn.error;
    EXPECT_EQ(read_file("picture.svg"), lf_picture);
}

// Whatever stands where the record or the picture should be, the tool reads
// no more than the record's limit (16777216 bytes), says what it found and
// what it could not do, exits 1 and leaves no picture.
TEST(picture_of_a_record_it_cannot_read, SaysWhatStoodThereAndDrawsNothing) {
    const std::string tool = standin::program_folder() + DRAW_FILE;
    struct {
        const char* what;
        std::vector<std::string> command_line;
        std::string error;  // the whole of standard error
    } const cases[] = {
        {"no record",
         {DRAW_FILE, "none.txt", "picture.svg"},
         "none.txt: expected a panel record of at most 16777216 bytes, found no such file\n"},
        {"a folder as the record",
         {DRAW_FILE, "folder", "picture.svg"},
         "folder: expected a panel record of at most 16777216 bytes, found a folder\n"},
        {"a record one byte beyond the limit",
         {DRAW_FILE, "oversized.txt", "picture.svg"},
         "oversized.txt: expected a panel record of at most 16777216 bytes, found 16777217 "
         "bytes\n"},
        {"the picture in a folder that is not there",
         {DRAW_FILE, "record.txt", "none/picture.svg"},
         "none/picture.svg: expected a picture to write, found no file it can write (No such file "
         "or directory)\n"},
        {"a folder as the picture",
         {DRAW_FILE, "record.txt", "folder"},
         "folder: expected a picture to write, found a folder\n"},
#if !defined(_WIN32)
        {"/dev/zero as the record: read until memory ran out, aborted on std::bad_alloc",
         {DRAW_FILE, "/dev/zero", "picture.svg"},
         "/dev/zero: expected a panel record of at most 16777216 bytes, found a device, not a "
         "regular file\n"},
        {"a pipe that never ends as the record: read up to the limit and a byte more",
         {"sh", "-c", "yes | exec \"$0\" /dev/stdin picture.svg", tool},
         "/dev/stdin: expected a panel record of at most 16777216 bytes, found more than 16777216 "
         "bytes\n"},
        {"a full disk under the picture: it failed without a word",
         {DRAW_FILE, "record.txt", "/dev/full"},
         "/dev/full: expected a picture to write, found that writing it failed (No space left on "
         "device)\n"},
        {"a picture beyond the largest file allowed: the part written is removed",
         {"sh", "-c", "trap '' XFSZ && ulimit -f 2 && exec \"$0\" record.txt picture.svg", tool},
         "picture.svg: expected a picture to write, found that writing it failed (File too "
         "large)\n"},
#endif
    };
    write_file("record.txt", crossing_record);
    write_file("oversized.txt", std::string(16777217, '#'));
    std::filesystem::create_directories("folder");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("picture.svg");
        const bool shell = c.command_line[0] == "sh";
        const finished_program run = run_program(shell ? "/bin/sh" : tool, c.command_line, ".", "");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.error, c.error);
        EXPECT_FALSE(std::ifstream("picture.svg").good());
        EXPECT_TRUE(std::filesystem::is_directory("folder"));
    }
    std::filesystem::remove("folder");
    std::remove("oversized.txt");
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// A record of one number risen over as many frames as the limit holds.
std::string record_of_bytes(std::size_t most) {
    std::string record;
    for (int frame = 1;; ++frame) {
        const std::string line =
            std::to_string(frame) + " 1 0 " + std::to_string(307200 - frame) + " 102400 normal 5\n";
        if (record.size() + line.size() > most) return record;
        record += line;
    }
}

// A record at the limit drawn in 64 MB of address space, where drawing it
// takes more than twice that: the memory that ran out is said, and nothing
// is drawn.
TEST(picture_of_a_record_too_large_for_memory, SaysMemoryRanOutAndDrawsNothing) {
    write_file("record.txt", record_of_bytes(16777216));
    std::remove("picture.svg");
    const finished_program run =
        run_program("/bin/sh",
                    {"sh", "-c", "ulimit -v 65536 && exec \"$0\" record.txt picture.svg",
                     standin::program_folder() + DRAW_FILE},
                    ".", "");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.error.rfind("record.txt: ", 0), 0u) << run.error;
    EXPECT_NE(run.error.find("memory ran out"), std::string::npos) << run.error;
    EXPECT_FALSE(std::ifstream("picture.svg").good());
    std::remove("record.txt");
}
#endif

TEST(picture_tool, RefusesAWrongCommandLine) {
    for (const std::vector<std::string>& command_line : std::vector<std::vector<std::string>>{
             {DRAW_FILE, "record.txt"}, {DRAW_FILE, "record.txt", "a.svg", "title", "more"}}) {
        const finished_program run = run_program(standin::program_folder() + DRAW_FILE,
                                                 command_line, scratch_folder().string(), "");
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.error.rfind("usage: panel_trace_svg RECORD SVG [TITLE]", 0), 0u) << run.error;
    }
}

}  // namespace
}  // namespace tarnvale_test
