// The tools' shared writer of pictures and text: numbers the same on every
// system, text that can never break a page or a JSON document, one tick rule.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "common/markup_text.h"
#include "common/shown_text.h"
#include "common/svg.h"

namespace tarnvale_test {
namespace {

namespace svg = tarnvale::svg;

TEST(svg_number, RoundsTheDoublesExactValueHalfAwayFromZero) {
    struct {
        double x;
        int decimals;
        const char* text;
    } const cases[] = {
        {0, 1, "0"},
        {-0.0, 1, "0"},
        {-0.04, 1, "0"},  // no "-0"
        {12, 1, "12"},
        {12.25, 1, "12.3"},  // exactly a half: away from zero, where printf may give 12.2
        {-12.25, 1, "-12.3"},
        {2.5, 0, "3"},
        {0.15, 1, "0.1"},    // the double lies a little below 0.15
        {2.675, 2, "2.67"},  // and this one below 2.675
        {0.45, 3, "0.45"},   // trailing zeros dropped
        {1.0 / 3, 4, "0.3333"},
        {1234567.89, 1, "1234567.9"},
        {2097151.999, 1, "2097152"},
        {1e-300, 1, "0"},
        {std::nan(""), 1, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(svg::number(c.x, c.decimals), c.text) << c.x;
}

// Away from exact halves, which random doubles never hit, the rounding is
// the library's correctly rounded one; and drawn() is the number written.
TEST(svg_number, AgreesWithToCharsOnRandomCoordinates) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-5000, 5000);
    for (int i = 0; i < 20000; ++i) {
        const double x = coordinate(random);
        const int decimals = i % 5;
        char text[64];
        const auto end =
            std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals).ptr;
        std::string expected(text, end);
        if (decimals > 0) {
            while (expected.back() == '0') expected.pop_back();
            if (expected.back() == '.') expected.pop_back();
        }
        if (expected == "-0") expected = "0";
        ASSERT_EQ(svg::number(x, decimals), expected) << x << " to " << decimals << " decimals";
        // Where the mark lands: the double nearest to the text written.
        double read = 0;
        std::from_chars(expected.data(), expected.data() + expected.size(), read);
        ASSERT_EQ(svg::drawn(x, decimals), read) << x << " to " << decimals << " decimals";
    }
}

TEST(svg_writer, EscapesEveryTextAndFormatsEveryNumber) {
    svg::writer w;
    w.open("g", {{"data-name", "a\"<b>&\xFF\x01"}, {"x", 1.25}, {"n", 7}})
        .text("text", {}, "<Ældric & \xC0\xAF>")
        .leaf("rect", {{"opacity", 0.3333, 3}})
        .close("g")
        .newline();
    EXPECT_EQ(w.str(),
              "<g data-name=\"a&quot;&lt;b&gt;&amp;\\xFFU+0001\" x=\"1.3\" n=\"7\">"
              "<text>&lt;Ældric &amp; \\xC0\\xAF&gt;</text><rect opacity=\"0.333\"/></g>\n");
}

// Names and titles in markup: shown as the terminal shows them (control
// characters as U+XXXX, stray bytes as \xNN), markup's own characters
// escaped, and the two code points XML admits in no form shown too.
TEST(text_for_others, IsWellFormedMarkupWhateverBytesItWasGiven) {
    struct {
        const char* what;
        std::string text, shown;
    } const cases[] = {
        {"well-formed text of every length", "a\xC3\xA9\xE2\x86\x92\xF0\x9F\x97\xA1",
         "a\xC3\xA9\xE2\x86\x92\xF0\x9F\x97\xA1"},
        {"markup's own characters", "<b a=\"1\">&", "&lt;b a=&quot;1&quot;&gt;&amp;"},
        {"a byte that never starts a character", "\xFF\xFE", "\\xFF\\xFE"},
        {"a character cut short before another", "\xE2\x41", "\\xE2A"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"controls, a line break kept", "a\x01\tb\n\x1B[2J", "aU+0001U+0009b\nU+001B[2J"},
        {"the code points XML forbids", "\xEF\xBF\xBE\xEF\xBF\xBF", "U+FFFEU+FFFF"},
        {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(tarnvale::markup_text(c.text), c.shown) << c.what;
}

TEST(axis_ticks, AreRoundStepsOfAboutASixthOfTheSpan) {
    struct {
        double span, smallest, step;
    } const steps[] = {{100, 1, 10},
                       {59, 1, 5},
                       {120, 1, 20},
                       {5, 1, 1},
                       {0.3, 0.01, 0.05},
                       // At least the smallest step: room for wide values.
                       {100, 13, 20},
                       {100, 25, 50},
                       {100, 60, 100},
                       {3, 0.7, 1}};
    for (const auto& s : steps)
        EXPECT_DOUBLE_EQ(svg::tick_step(s.span, s.smallest), s.step) << s.span;
    EXPECT_EQ(svg::ticks(55, 167, 10),
              (std::vector<double>{60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160}));
    EXPECT_EQ(svg::ticks(-7, 5, 5), (std::vector<double>{-5, 0, 5}));
    EXPECT_EQ(svg::tick_text(svg::ticks(0.1, 0.2, 0.05).at(1), 0.05), "0.15");
    EXPECT_EQ(svg::tick_text(250, 10), "250");
}

// Words cut to fit a chart: whole when they fit, else cut where a character
// ends and ended with "...", never wider than the room.
TEST(fitted_text, CutsWhereACharacterEndsToFitTheRoom) {
    EXPECT_EQ(svg::fitted("max HP 60", 11, 200), "max HP 60");
    const std::string wide(60, 'W'), accents = "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89";
    for (const std::string& text : {wide, accents}) {
        const std::string cut = svg::fitted(text, 11, 40);
        EXPECT_LE(svg::text_width(cut, 11), 40) << cut;
        EXPECT_EQ(cut.substr(cut.size() - 3), "...");
        EXPECT_EQ(tarnvale::shown_text(cut, tarnvale::beyond_ascii::kept), cut)
            << "cut inside a character";
        EXPECT_GT(cut.size(), 3u);
    }
    // The generous widths: wide letters take more room than digits, and a
    // character past ASCII a whole em.
    EXPECT_GT(svg::text_width("WWW", 10), svg::text_width("000", 10));
    EXPECT_EQ(svg::text_width("\xC3\x89", 10), 10);
}

}  // namespace
}  // namespace tarnvale_test
