// The demo battle, played as a player plays it: the built launcher in a
// folder holding the demo's start-up script, against the stand-in engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "standin/engine.h"
#include "support/child_process.h"
#include "support/damage_log_reader.h"
#include "support/scratch_folder.h"
#include "support/xml_check.h"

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
        folder_ = scratch_folder() / "demo_run";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(fs::path(DEMO_FOLDER) / "tarnvale.wdl", folder_ / "tarnvale.wdl");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder_);
    }
    fs::path folder_;
};

// One hit as the battle prints it:
// "Aldric -> Troll, Slash: 160 damage, critical hit: yes - Troll HP left: 157".
struct hit {
    std::string attacker, defender, move;
    int damage = 0, hp_left = 0;
    bool critical = false;
};

bool read_hit(const std::string& line, hit* h) {
    const std::size_t arrow = line.find(" -> "), comma = line.find(", "), colon = line.find(": "),
                      dash = line.find(" - "), left = line.find(" HP left: ");
    if (arrow == std::string::npos || comma == std::string::npos || colon == std::string::npos ||
        dash == std::string::npos || left == std::string::npos)
        return false;
    h->attacker = line.substr(0, arrow);
    h->defender = line.substr(arrow + 4, comma - arrow - 4);
    h->move = line.substr(comma + 2, colon - comma - 2);
    h->damage = std::stoi(line.substr(colon + 2));
    h->critical = line.find("critical hit: yes") != std::string::npos;
    h->hp_left = std::stoi(line.substr(left + 10));
    return line.substr(dash + 3, left - dash - 3) == h->defender;
}

// The fighters' lines: "Aldric (level 5): HP 149 ..." -> name and hit points.
std::map<std::string, int> starting_hp(const std::vector<std::string>& printed) {
    std::map<std::string, int> hp;
    for (const std::string& line : printed) {
        const std::size_t level = line.find(" (level "), at = line.find("): HP ");
        if (level != std::string::npos && at != std::string::npos)
            hp[line.substr(0, level)] = std::stoi(line.substr(at + 6));
    }
    return hp;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every turn the battle prints, in the replay's terms: the round, the
// attacker and its move ("waits" when it waits), and for an attack its
// target, damage, critical hit and the target's HP left.
nlohmann::json battle_turns(const std::vector<std::string>& printed) {
    nlohmann::json turns = nlohmann::json::array();
    int round = 0;
    for (const std::string& line : printed) {
        if (line.rfind("--- Round ", 0) == 0) round = std::stoi(line.substr(10));
        hit h;
        if (line.find(" -> ") != std::string::npos && read_hit(line, &h))
            turns.push_back({{"round", round},
                             {"attacker", lower(h.attacker)},
                             {"move", h.move},
                             {"target", lower(h.defender)},
                             {"damage", h.damage},
                             {"critical", h.critical},
                             {"target_hp", h.hp_left}});
        // "Mira waits: ...", "The goblin waits: ...": the word before.
        const std::size_t waits = line.find(" waits: ");
        if (waits != std::string::npos && line[0] != ' ') {
            const std::size_t name = line.rfind(' ', waits - 1) + 1;
            turns.push_back({{"round", round},
                             {"attacker", lower(line.substr(name, waits - name))},
                             {"move", "waits"}});
        }
    }
    return turns;
}

// The demo roster's one fight, as tarnvale-balance replays a new game of it.
nlohmann::json replayed_demo_fight(const fs::path& folder) {
    fs::copy_file(fs::path(DEMO_FOLDER) / "roster.toml", folder / "roster.toml");
    const finished_program p = run_program(
        standin::program_folder() + BALANCE_FILE,
        {BALANCE_FILE, "roster.toml", "--fights-only", "--replay", "--json"}, folder.string(), "");
    EXPECT_EQ(p.exit_code, 0) << p.error;
    const nlohmann::json fights = nlohmann::json::parse(p.output)["fights"];
    EXPECT_EQ(fights.size(), 1u);
    EXPECT_EQ(fights[0]["name"], "demo battle");
    return fights[0];
}

TEST_F(demo, FightsABattleToAWinnerWithAnAccountPerAttackAndATracePerNumber) {
    set_environment("STANDIN_PANELS", "panels.txt");
    const finished_program game = run_program(standin::program_folder() + LAUNCHER_FILE,
                                              {LAUNCHER_FILE}, folder_.string(), "trace.txt");
    set_environment("STANDIN_PANELS", nullptr);

    EXPECT_EQ(game.exit_code, 0);
    EXPECT_EQ(game.error, "");
    const std::vector<std::string> printed = lines_of(game.output);
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ(printed[printed.size() - 2], "=== Aldric and Mira win the battle in round 3 ===");
    EXPECT_EQ(printed.back(), "=== The battle is over; every damage number has faded ===");

    // The battle is the demo roster's fight as a new game plays it: every
    // turn, the winner and the round, and each fighter's max HP.
    const nlohmann::json fight = replayed_demo_fight(folder_);
    nlohmann::json replayed = nlohmann::json::array();
    for (nlohmann::json turn : fight["replay"]) {
        turn.erase("draw");
        turn.erase("roll");
        for (auto at = turn.begin(); at != turn.end();) at = at->is_null() ? turn.erase(at) : ++at;
        replayed.push_back(turn);
    }
    const nlohmann::json turns = battle_turns(printed);
    ASSERT_EQ(turns.size(), replayed.size()) << turns.dump(1);
    for (std::size_t i = 0; i < turns.size(); ++i)
        EXPECT_EQ(turns[i], replayed[i]) << "turn " << i + 1;
    EXPECT_EQ(fight["replay_winner"], "heroes");
    EXPECT_EQ(fight["replay_round"], 3);
    for (const nlohmann::json& fighter : fight["fighters"]) {
        std::string name = fighter["name"];
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        EXPECT_EQ(starting_hp(printed)[name], fighter["max_hp"]) << name;
    }

    // Hit points run from stat_maxhp down by each hit's damage; no one who
    // has fallen attacks or is attacked again; the battle ends when a side
    // has fallen.
    std::map<std::string, int> hp = starting_hp(printed);
    ASSERT_EQ(hp.size(), 4u);
    std::vector<hit> hits;
    std::set<std::string> moves;
    int criticals = 0;
    for (const std::string& line : printed) {
        hit h;
        if (line.find(" -> ") == std::string::npos) continue;
        ASSERT_TRUE(read_hit(line, &h)) << line;
        SCOPED_TRACE(line);
        ASSERT_EQ(hp.count(h.attacker) + hp.count(h.defender), 2u);
        EXPECT_GT(hp[h.attacker], 0) << "a fallen fighter attacks";
        EXPECT_GT(hp[h.defender], 0) << "a fallen fighter is attacked";
        hp[h.defender] = std::max(0, hp[h.defender] - h.damage);
        EXPECT_EQ(h.hp_left, hp[h.defender]);
        hits.push_back(h);
        moves.insert(h.move);
        criticals += h.critical ? 1 : 0;
    }
    EXPECT_EQ(hp["Goblin"] + hp["Troll"], 0) << "the monsters' side has fallen";
    EXPECT_GT(hp["Aldric"] + hp["Mira"], 0);
    EXPECT_EQ(moves, (std::set<std::string>{"Slash", "Firebolt", "Quick Strike", "Stomp"}));
    EXPECT_GE(criticals, 1);
    // A move that costs more than the EP left is refused, and said to be.
    EXPECT_NE(game.output.find("EP left: not enough for Slash (15)."), std::string::npos);

    // One complete account per attack, with the damage printed, the same
    // bytes on every platform.
    const std::string log = read_file((folder_ / "log.txt").string());
    const std::vector<account> accounts = parse_log(log);
    ASSERT_EQ(accounts.size(), hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(accounts[i].lines.size(), 25u);
        EXPECT_EQ(accounts[i]["*** ACTUAL DAMAGE ***: "], std::to_string(hits[i].damage));
    }
    EXPECT_EQ(log, read_file(std::string(DEMO_FOLDER) + "/expected_log.txt"));

    // Every number faded before the game ended: the last frames show none.
    const std::string trace = read_file((folder_ / "trace.txt").string());
    const int frames = count(trace, "engine_frame ");
    const std::string record = read_file((folder_ / "panels.txt").string());
    const std::vector<std::string> record_lines = lines_of(record);
    ASSERT_GT(record_lines.size(), 1u);
    EXPECT_LT(std::stoi(record_lines.back()), frames);

    // The picture: well-formed SVG, one trace per number.
    const finished_program draw =
        run_program(standin::program_folder() + DRAW_FILE, {DRAW_FILE, "panels.txt", "numbers.svg"},
                    folder_.string(), "");
    ASSERT_EQ(draw.exit_code, 0) << draw.error;
    const std::string svg = read_file((folder_ / "numbers.svg").string());
    std::string root;
    EXPECT_EQ(xml_fault(svg, &root), "");
    EXPECT_EQ(root, "svg");
    EXPECT_EQ(count(svg, "<g class=\"trace "), static_cast<int>(hits.size()));
}

// The script is the source of the numbers: what it registers, as the
// stand-in records it, is the demo roster's characters, weapons and moves,
// the same file on every platform.
TEST_F(demo, RegistersTheCharactersWeaponsAndMovesOfItsRoster) {
    set_environment("STANDIN_REGISTRATIONS", "registrations.toml");
    const finished_program game = run_program(standin::program_folder() + LAUNCHER_FILE,
                                              {LAUNCHER_FILE}, folder_.string(), "");
    set_environment("STANDIN_REGISTRATIONS", nullptr);
    ASSERT_EQ(game.exit_code, 0);
    ASSERT_EQ(game.error, "");
    EXPECT_EQ(read_file((folder_ / "registrations.toml").string()),
              read_file(std::string(DEMO_TESTS_FOLDER) + "/demo_registrations.toml"));

    // Read as a roster, it gives the demo roster's matchups, number for number.
    fs::copy_file(fs::path(DEMO_FOLDER) / "roster.toml", folder_ / "roster.toml");
    const auto matchups = [&](const std::string& roster) {
        const finished_program p =
            run_program(standin::program_folder() + BALANCE_FILE,
                        {BALANCE_FILE, roster, "--matchups-only", "--json"}, folder_.string(), "");
        EXPECT_EQ(p.exit_code, 0) << p.error;
        nlohmann::json document = nlohmann::json::parse(p.output, nullptr, false);
        document.erase("roster");
        return document;
    };
    const nlohmann::json registered = matchups("registrations.toml");
    EXPECT_EQ(registered["matchups"].size(), 15u);
    EXPECT_EQ(registered, matchups("roster.toml"));
}

// The lines of a script that register with the plug-in, without their
// comments and the spaces around them.
std::vector<std::string> registration_lines(const std::string& script) {
    std::vector<std::string> found;
    for (std::string line : lines_of(script)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A comment begins at a '#' outside a string.
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == '#' && !quoted) {
                line.erase(i);
                break;
            }
        }
        line.erase(line.find_last_not_of(" \t") + 1);
        line.erase(0, line.find_first_not_of(" \t"));
        for (const char* call : {"call stat_register_", "call weapon_register ",
                                 "call move_register ", "call move_set_"})
            if (line.find(call) != std::string::npos) {
                found.push_back(line);
                break;
            }
    }
    return found;
}

finished_program written_script(const fs::path& folder) {
    return run_program(standin::program_folder() + BALANCE_FILE,
                       {BALANCE_FILE, "script", "roster.toml"}, folder.string(), "");
}

// And back: the demo script registers exactly what tarnvale-balance writes
// for its roster, line for line.
TEST_F(demo, RegistersWhatTheWorkbenchWritesForItsRoster) {
    fs::copy_file(fs::path(DEMO_FOLDER) / "roster.toml", folder_ / "roster.toml");
    const finished_program written = written_script(folder_);
    ASSERT_EQ(written.exit_code, 0) << written.error;
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(written.output))
        if (line.rfind("#", 0) != 0) lines.push_back(line.substr(0, line.find("  #")));
    EXPECT_EQ(lines.size(), 25u);
    EXPECT_EQ(registration_lines(read_file((folder_ / "tarnvale.wdl").string())), lines);
}

// The lines written for the demo roster, run through the stand-in (with a
// function for each action and effect, and each character at its level),
// register exactly the demo roster.
TEST_F(demo, TheScriptWrittenForItsRosterRegistersExactlyThatRoster) {
    fs::copy_file(fs::path(DEMO_FOLDER) / "roster.toml", folder_ / "roster.toml");
    const finished_program written = written_script(folder_);
    ASSERT_EQ(written.exit_code, 0) << written.error;
    std::string script = written.output;
    for (const char* function : {"slash_action", "firebolt_action", "quick_action", "stomp_action",
                                 "burn_effect", "stagger_effect"})
        script += std::string("function ") + function + "\nend\n";
    // "aldric = call stat_register_b 6 14 9  # level 5 in the roster"
    for (const std::string& line : lines_of(written.output)) {
        const std::size_t level = line.find("# level ");
        if (level != std::string::npos)
            script += "entity " + line.substr(0, line.find(' ')) +
                      "_body = " + line.substr(0, line.find(' ')) + " " +
                      line.substr(level + 8, line.find(' ', level + 8) - level - 8) + "\n";
    }
    write_file((folder_ / "tarnvale.wdl").string(), script);
    set_environment("STANDIN_REGISTRATIONS", "registrations.toml");
    const finished_program game = run_program(standin::program_folder() + LAUNCHER_FILE,
                                              {LAUNCHER_FILE}, folder_.string(), "");
    set_environment("STANDIN_REGISTRATIONS", nullptr);
    ASSERT_EQ(game.exit_code, 0);
    ASSERT_EQ(game.error, "");
    const finished_program compared = run_program(
        standin::program_folder() + BALANCE_FILE,
        {BALANCE_FILE, "compare", "registrations.toml", "roster.toml"}, folder_.string(), "");
    EXPECT_EQ(compared.exit_code, 0) << compared.output << compared.error;
    EXPECT_EQ(compared.output,
              "tarnvale.wdl registers what roster.toml holds: 4 characters, 3 weapons and 4 "
              "moves, number for number\n");
    // Levels too: each character was used at its roster level.
    EXPECT_EQ(count(read_file((folder_ / "registrations.toml").string()), "used at no level"), 0);
}

TEST(demo_script, UsesEveryExportTheGameScriptsMayCall) {
    const std::string script = read_file(std::string(DEMO_FOLDER) + "/tarnvale.wdl");
    std::istringstream declarations(read_file(standin::program_folder() + "brannock.exports"));
    int exports = 0;
    for (std::string line; std::getline(declarations, line);) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#' || name == "A6_DLLAPI") continue;
        ++exports;
        const bool called = script.find("call " + name + " ") != std::string::npos ||
                            script.find("call " + name + "\n") != std::string::npos;
        EXPECT_TRUE(called) << name;
    }
    EXPECT_EQ(exports, 24);
}

}  // namespace
}  // namespace tarnvale_test
