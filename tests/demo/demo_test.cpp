// The demo battle, played as a player plays it: the built launcher in a
// folder holding the demo's start-up script, against the stand-in engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "damage_log_reader.h"
#include "standin/engine.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;

void set_environment(const char* name, const char* value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value);
#else
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
#endif
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Checks that text is one well-formed XML element (with an optional
// declaration before it): tags nest and close, attributes are name="value",
// text holds no bare '<' or '&'. Returns what is wrong, or "" when all is well.
std::string xml_fault(const std::string& text, std::string* root) {
    std::vector<std::string> open;
    std::size_t at = 0;
    bool seen_root = false;
    auto name_end = [&](std::size_t from) {
        std::size_t e = from;
        while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) ||
                                   text[e] == '-' || text[e] == '_' || text[e] == ':'))
            ++e;
        return e;
    };
    while (at < text.size()) {
        if (text[at] != '<') {
            if (text[at] == '&') {
                const std::size_t semi = text.find(';', at);
                const std::string entity =
                    semi == std::string::npos ? "" : text.substr(at, semi - at + 1);
                if (entity != "&lt;" && entity != "&gt;" && entity != "&amp;" &&
                    entity != "&quot;" && entity != "&apos;")
                    return "a bare & at " + std::to_string(at);
            } else if (open.empty() && !std::isspace(static_cast<unsigned char>(text[at]))) {
                return "text outside the root element at " + std::to_string(at);
            }
            ++at;
            continue;
        }
        if (text.compare(at, 5, "<?xml") == 0) {
            at = text.find("?>", at);
            if (at == std::string::npos) return "an unclosed declaration";
            at += 2;
            continue;
        }
        if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at);
            if (at == std::string::npos) return "an unclosed comment";
            at += 3;
            continue;
        }
        const bool closing = text.compare(at, 2, "</") == 0;
        const std::size_t start = at + (closing ? 2 : 1);
        const std::size_t end = name_end(start);
        const std::string name = text.substr(start, end - start);
        if (name.empty()) return "a tag without a name at " + std::to_string(at);
        at = end;
        if (closing) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
            if (at >= text.size() || text[at] != '>') return "a malformed closing tag </" + name;
            if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
            open.pop_back();
            ++at;
            continue;
        }
        if (open.empty()) {
            if (seen_root) return "a second root element <" + name + ">";
            seen_root = true;
            *root = name;
        }
        // Attributes up to > or />.
        for (;;) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
            if (at >= text.size()) return "an unclosed tag <" + name;
            if (text[at] == '>') {
                open.push_back(name);
                ++at;
                break;
            }
            if (text.compare(at, 2, "/>") == 0) {
                at += 2;
                break;
            }
            const std::size_t attribute_end = name_end(at);
            if (attribute_end == at || attribute_end + 1 >= text.size() ||
                text[attribute_end] != '=' || text[attribute_end + 1] != '"')
                return "a malformed attribute in <" + name;
            const std::size_t value_end = text.find('"', attribute_end + 2);
            if (value_end == std::string::npos) return "an unclosed attribute value in <" + name;
            if (text.substr(attribute_end + 2, value_end - attribute_end - 2).find('<') !=
                std::string::npos)
                return "a '<' in an attribute value of <" + name;
            at = value_end + 1;
        }
    }
    if (!open.empty()) return "<" + open.back() + "> is never closed";
    if (!seen_root) return "no element at all";
    return "";
}

TEST(xml_check, TellsWellFormedFromMalformed) {
    std::string root;
    EXPECT_EQ(xml_fault("<svg a=\"1\"><g><line x=\"2\"/></g>&amp;</svg>\n", &root), "");
    EXPECT_EQ(root, "svg");
    EXPECT_NE(xml_fault("<svg><g></svg>", &root), "");
    EXPECT_NE(xml_fault("<svg a=1></svg>", &root), "");
    EXPECT_NE(xml_fault("<svg>a & b</svg>", &root), "");
    EXPECT_NE(xml_fault("<svg></svg><svg></svg>", &root), "");
    EXPECT_NE(xml_fault("<svg>", &root), "");
}

class demo : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::current_path() / "demo_run";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(fs::path(standin::program_folder()) / "tarnvale.wdl",
                      folder_ / "tarnvale.wdl");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder_);
    }
    fs::path folder_;
};

TEST_F(demo, PlaysToTheEndWithAnAccountPerAttackAndATracePerNumber) {
    set_environment("STANDIN_PANELS", "panels.txt");
    const finished_program game = run_program(standin::program_folder() + LAUNCHER_FILE,
                                              {LAUNCHER_FILE}, folder_.string(), "trace.txt");
    set_environment("STANDIN_PANELS", nullptr);

    // It finishes, with a line per attack.
    EXPECT_EQ(game.exit_code, 0);
    EXPECT_EQ(game.error, "");
    const std::vector<std::string> printed = lines_of(game.output);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), "=== The battle is over; every damage number has faded ===");
    int attacks = 0, criticals = 0;
    for (const std::string& line : printed) {
        if (line.find(" -> ") == std::string::npos) continue;
        ++attacks;
        if (line.find("critical hit: yes") != std::string::npos) ++criticals;
    }
    EXPECT_EQ(attacks, 6);
    EXPECT_GE(criticals, 1);

    // One complete account per attack, the same bytes on every platform.
    const std::string log = read_file((folder_ / "log.txt").string());
    const std::vector<account> accounts = parse_log(log);
    ASSERT_EQ(static_cast<int>(accounts.size()), attacks);
    for (const account& a : accounts) EXPECT_EQ(a.lines.size(), 25u);
    EXPECT_EQ(log, read_file(standin::program_folder() + "expected_log.txt"));

    // Every number faded before the game ended: the last frames show none.
    const std::string trace = read_file((folder_ / "trace.txt").string());
    const int frames = count(trace, "engine_frame ");
    const std::string record = read_file((folder_ / "panels.txt").string());
    const std::vector<std::string> record_lines = lines_of(record);
    ASSERT_GT(record_lines.size(), 1u);
    EXPECT_LT(std::stoi(record_lines.back()), frames);

    // The picture: well-formed SVG, one trace per number, the critical ones
    // in their own look.
    const finished_program draw =
        run_program(standin::program_folder() + DRAW_FILE, {DRAW_FILE, "panels.txt", "numbers.svg"},
                    folder_.string(), "");
    ASSERT_EQ(draw.exit_code, 0) << draw.error;
    const std::string svg = read_file((folder_ / "numbers.svg").string());
    std::string root;
    EXPECT_EQ(xml_fault(svg, &root), "");
    EXPECT_EQ(root, "svg");
    EXPECT_EQ(count(svg, "<g class=\"trace "), attacks);
    EXPECT_EQ(count(svg, "<g class=\"trace critical\""), criticals);
}

}  // namespace
}  // namespace tarnvale_test
