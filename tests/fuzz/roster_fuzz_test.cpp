// A bounded fuzz test of tarnvale-balance's roster reader and of everything
// a roster feeds: thousands of mutants of the test rosters and the demo's,
// each read, checked for warnings and, when accepted, worked out (matchups,
// fights, the table and the JSON document). Under the sanitizer build any
// memory error or undefined behaviour aborts the suite; in every build a
// hang runs into the suite's time-out. Each mutant is accepted or refused
// with one error that says where; nothing it gives holds a control
// character, and every JSON document it gives is valid.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/shown_text.h"
#include "compute/fight/fight.h"
#include "compute/matchups.h"
#include "compute/roster.h"
#include "mutate.h"
#include "read/roster_checks.h"
#include "read/roster_file.h"
#include "show/matchup_output.h"

namespace tarnvale_test {
namespace {

using namespace tarnvale_balance;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mutation_corpus roster_corpus() {
    mutation_corpus corpus;
    for (const char* name :
         {"roster.toml", "fight_roster.toml", "check_roster.toml", "whatif_roster.toml"})
        corpus.texts.push_back(read_text(std::string(BALANCE_TEST_FOLDER) + "/" + name));
    corpus.texts.push_back(read_text(std::string(DEMO_FOLDER) + "/roster.toml"));
    corpus.words = {"[[character]]",
                    "[[weapon]]",
                    "[[move]]",
                    "[[fight]]",
                    "[character]",
                    "name",
                    "level",
                    "endurance",
                    "mastery",
                    "moves",
                    "weapons",
                    "heroes",
                    "foes",
                    "rounds",
                    "order",
                    "target",
                    "cost",
                    "type",
                    "=",
                    "\"\"",
                    "[]",
                    "[[]]",
                    "{",
                    "}",
                    ",",
                    ".",
                    "#",
                    "\"weakest\"",
                    "\"speed\"",
                    "\"ether\"",
                    "0",
                    "-1",
                    "1.9",
                    "1e-101",
                    "1e8",
                    "2097151.999",
                    "-2097152",
                    "2097152",
                    "nan",
                    "inf",
                    "true",
                    "1979-05-27",
                    "0x10",
                    "\"\\u0000\"",
                    "\"\\u001b[2J\"",
                    "\"\xC3\xA9\"",
                    "\xC3\xA9",
                    "\xEF\xBB\xBF",
                    "\"\"\"",
                    "'''",
                    "[1, 1000]",
                    "[120, 80]",
                    std::string(300, 'n'),
                    std::string("a\0b", 3)};
    return corpus;
}

// Whether text is as the terminal would show it: no control character, no
// byte that is no UTF-8, line breaks aside.
bool shown(const std::string& text) {
    return tarnvale::shown_lines(text) == text;
}

// Small limits keep each mutant's work short; past them is a clean error.
const exact_limits fight_limits{std::size_t{1} << 14, std::uint64_t{16} << 20};
constexpr std::size_t most_matchups = 64;

// One mutant read and worked out: what went wrong, or nothing. refused
// tells whether the reader refused it.
std::string try_mutant(const std::string& mutant, bool& refused) {
    refused = false;
    roster r;
    try {
        r = parse_roster(mutant, "fuzz.toml");
    } catch (const roster_error& e) {
        refused = true;
        const std::string message = e.what();
        if (message.rfind("fuzz.toml", 0) != 0) return "an error that names no place: " + message;
        if (!shown(message)) return "an error with a control character: " + message;
        return "";
    }
    for (const roster_warning& w : roster_warnings(r))
        if (w.text.empty()) return "a warning that says nothing at " + w.place;
    std::vector<matchup> chosen;
    try {
        chosen = select(r, {});
    } catch (const usage_error&) {
        // a roster with no matchup: its fights are still worked out
    }
    if (chosen.size() > most_matchups) chosen.resize(most_matchups);
    try {
        const std::vector<matchup_view> views = work_out_all(r, chosen, {3, false, 2}, 1);
        std::ostringstream table, json;
        write_table(table, r, views);
        write_json(json, r, views, false, true);
        if (!nlohmann::json::accept(json.str())) return "a JSON document that is not valid";
    } catch (const usage_error& e) {
        if (!shown(e.what())) return std::string("a matchup's error unshown: ") + e.what();
    }
    for (const fight& f : r.fights) {
        try {
            const fight_setup setup = set_up_fight(r, f);
            work_out_fight(setup, fight_limits);
            replay_fight(setup, 0);
        } catch (const fight_error& e) {
            if (!shown(e.what())) return std::string("a fight's error unshown: ") + e.what();
        }
    }
    return "";
}

// Rosters that once found a fault, each worked out again whole.
TEST(roster_fuzz, WorksOutTheRostersThatOnceFailed) {
    // A 1-v-1 whose foe's HPs, spread over more than one 32-bit word, fall
    // below 0 in one hit: the exact fight's outcomes once read and wrote a
    // word past the end of the HPs a hit could leave.
    const std::string spread_hps = R"(
[[character]]
name = "a"
level = 4
base1 = 6
endurance = 16
base3 = 0
speed = 0
base5 = 30
base6 = 0
moves = ["m0"]
weapons = ["w0"]

[[character]]
name = "b"
level = 4
base1 = 11
endurance = 27
base3 = 40
speed = 0
base5 = 23
base6 = 0
moves = ["m1"]
weapons = ["w1"]

[[weapon]]
name = "w0"
magnitude = 2

[[weapon]]
name = "w1"
magnitude = 4

[[move]]
name = "m0"
type = "plain"
magnitude = 15
mastery = [100, 100]

[[move]]
name = "m1"
type = "plain"
magnitude = 5
mastery = [80, 120]

[[fight]]
name = "f"
heroes = ["a"]
foes = ["b"]
)";
    const roster r = parse_roster(spread_hps, "spread_hps.toml");
    const fight_odds odds = work_out_fight(set_up_fight(r, r.fights.at(0)));
    EXPECT_EQ(odds.heroes_win.value + odds.foes_win.value + odds.undecided.value, 1);
    EXPECT_GT(odds.heroes_win.value, odds.foes_win.value);
}

TEST(roster_fuzz, EveryMutantIsRefusedWithOneErrorOrWorkedOutWithoutFault) {
    const mutation_corpus corpus = roster_corpus();
    for (const std::string& text : corpus.texts) ASSERT_GT(text.size(), 300u);
    constexpr int mutants = 3000;
    constexpr std::uint64_t seed = 0x62616c616e6365;  // fixed: every run tries the same mutants
    // The mutants are independent: a few threads share them, each mutant
    // the same whichever thread takes it.
    std::atomic<int> next{0}, refused{0}, first_failed{mutants};
    std::vector<std::string> failures(mutants);
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&] {
                for (int n; (n = next++) < mutants && n < first_failed;) {
                    mutation_source source(seed + static_cast<std::uint64_t>(n));
                    const std::string mutant =
                        mutate(corpus.texts[n % corpus.texts.size()], corpus, source);
                    bool was_refused = false;
                    failures[n] = try_mutant(mutant, was_refused);
                    refused += was_refused;
                    for (int seen = first_failed; !failures[n].empty() && n < seen;)
                        first_failed.compare_exchange_weak(seen, n);
                }
            });
    }
    // The first failure, by the mutant's number, which replays it.
    if (first_failed < mutants)
        FAIL() << "mutant " << first_failed << ": " << failures[first_failed];
    // Both paths are exercised, the reader's refusals and the work.
    EXPECT_GT(mutants - refused, mutants / 10);
    EXPECT_GT(refused, mutants / 10);
}

}  // namespace
}  // namespace tarnvale_test
