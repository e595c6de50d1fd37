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
#include "xml_check.h"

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
