// A bounded fuzz test of tarnvale-balance's roster reader and of everything
// a roster feeds: thousands of mutants of the test rosters and the demo's,
// and fights drawn from a seed (sides of 1 to 4, either target rule, heals,
// plain moves, stats far above the usual), as drawn and mutated, each read,
// checked for warnings and, when accepted, worked out (matchups, fights
// exactly, sampled and replayed, the table and the JSON document); and a
// fixed set of drawn fights of every size from 1-v-1 to 4-v-4 worked out
// exactly. Under the sanitizer build any memory error or undefined
// behaviour aborts the suite; in every build a hang runs into the suite's
// time-out. Each mutant is accepted or refused with one error that says
// where; nothing it gives holds a control character, every JSON document it
// gives is valid, and every fight's chances add up as chances must.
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
// A drawn fight's matchups (a hundred, of many HPs) are few of them worked
// out: its fight is what it is drawn for.
const exact_limits fight_limits{std::size_t{1} << 14, std::uint64_t{16} << 20};
constexpr std::size_t most_matchups = 64, most_drawn_matchups = 4;

// A roster of one fight drawn from source: heroes against foes, each
// fighter with a weapon of its own (now and then one that heals, of negative
// magnitude), one to three moves of every type, plain ones among them, some
// free and some that cost more than it has, a target rule of its own, and
// now and then stats far above a designer's usual ones (base5 40 gives HPs
// in the hundreds, spread over several words of the exact fight's sets).
std::string drawn_fight(mutation_source& source, int heroes, int foes, int rounds) {
    const auto pick = [&](int lo, int hi) {
        return lo + static_cast<int>(source.below(static_cast<std::size_t>(hi - lo + 1)));
    };
    const char* const types[] = {"0", "1", "2", "3", "7", "\"plain\"", "\"ether\"", "\"skill\""};
    std::ostringstream text;
    std::string sides[2];
    for (int c = 0; c < heroes + foes; ++c) {
        const std::string name = "f" + std::to_string(c);
        const bool high = source.below(4) == 0;
        text << "[[character]]\nname = \"" << name << "\"\nlevel = " << pick(1, 20)
             << (source.below(4) == 0 ? ".5" : "");
        for (const char* stat : {"base1", "endurance", "base3", "speed", "base5", "base6"})
            text << "\n" << stat << " = " << (high ? pick(20, 60) : pick(0, 20));
        const int moves = pick(1, 3);
        text << "\nmoves = [";
        for (int m = 0; m < moves; ++m) text << (m ? ", " : "") << "\"m" << c << "_" << m << "\"";
        text << "]\nweapons = [\"w" << c << "\"]\n"
             << (source.below(2) == 0 ? "target = \"weakest\"\n" : "") << "\n[[weapon]]\nname = \"w"
             << c << "\"\nmagnitude = " << (source.below(8) == 0 ? pick(-4, -1) : pick(0, 10))
             << "\n\n";
        for (int m = 0; m < moves; ++m) {
            text << "[[move]]\nname = \"m" << c << "_" << m
                 << "\"\ntype = " << types[source.below(std::size(types))]
                 << "\nmagnitude = " << (source.below(6) == 0 ? pick(9, 16) : pick(0, 8));
            if (source.below(3) == 0) {
                text << "\nmastery = [100, 100]";
            } else {
                const int low = pick(40, 120);
                text << "\nmastery = [" << low << ", " << low + pick(0, 60) << "]";
            }
            text << "\ncost = " << (source.below(2) == 0 ? 0 : pick(1, 40)) << "\n\n";
        }
        std::string& side = sides[c < heroes ? 0 : 1];
        side += (side.empty() ? "\"" : ", \"") + name + "\"";
    }
    text << "[[fight]]\nname = \"drawn\"\nheroes = [" << sides[0] << "]\nfoes = [" << sides[1]
         << "]\nrounds = " << rounds << "\norder = \"" << (source.below(2) ? "speed" : "sides")
         << "\"\n";
    return text.str();
}

// What is wrong with a fight's chances, or nothing: its three outcomes, its
// wins round by round and each fighter's HPs left must each add up to 1
// (a sample's estimates as well as exact fractions), and its falls and mean
// HP must be what its HPs left give.
std::string odds_fault(const fight_setup& s, const fight_odds& o) {
    const auto chance = [](const estimate& e) { return e.value >= 0 && e.value <= 1; };
    if (!chance(o.heroes_win) || !chance(o.foes_win) || !chance(o.undecided))
        return "a chance outside 0 to 1";
    if (o.heroes_win.value + o.foes_win.value + o.undecided.value != 1)
        return "its outcomes do not add up to 1";
    cpp_rational heroes = 0, foes = 0;
    for (std::size_t round = 0; round < o.heroes_win_in.size(); ++round) {
        heroes += o.heroes_win_in[round].value;
        foes += o.foes_win_in[round].value;
    }
    if (o.heroes_win_in.size() != static_cast<std::size_t>(s.rounds) ||
        o.foes_win_in.size() != o.heroes_win_in.size() || heroes != o.heroes_win.value ||
        foes != o.foes_win.value)
        return "its wins round by round do not add up to its wins";
    if (o.fighters.size() != s.fighters.size()) return "not every fighter's odds";
    for (std::size_t f = 0; f < s.fighters.size(); ++f) {
        const fighter_odds& fo = o.fighters[f];
        cpp_rational all = 0, mean = 0, falls = 0;
        std::int64_t last = -1;
        for (const auto& [hp, p] : fo.hp_left) {
            if (hp <= last || p.value <= 0) return s.fighters[f].name + "'s HPs left out of order";
            last = hp;
            all += p.value;
            mean += hp * p.value;
            if (hp == 0) falls = p.value;
        }
        if (all != 1) return s.fighters[f].name + "'s HPs left do not add up to 1";
        if (fo.falls.value != falls || fo.hp_left_mean.value != mean)
            return s.fighters[f].name + "'s falls or mean HP left are not its HPs left";
    }
    return "";
}

// One mutant read and worked out, its first most matchups among them: what
// went wrong, or nothing. refused tells whether the reader refused it.
std::string try_mutant(const std::string& mutant, std::size_t most, bool& refused) {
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
    if (chosen.size() > most) chosen.resize(most);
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
            replay_fight(setup, 0);
            if (const std::string fault = odds_fault(setup, sample_fight(setup, 16, 1));
                !fault.empty())
                return "the sampled fight '" + f.name + "': " + fault;
            if (const std::string fault = odds_fault(setup, work_out_fight(setup, fight_limits));
                !fault.empty())
                return "the fight '" + f.name + "': " + fault;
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

// Mutant n: a third of them fights drawn from the seed, as drawn or
// mutated, the rest mutants of the corpus's texts.
bool drawn(int n) {
    return n % 3 == 2;
}
std::string mutant_of(int n, const mutation_corpus& corpus, mutation_source& source) {
    if (!drawn(n)) {
        const std::size_t text = static_cast<std::size_t>(n / 3 * 2 + n % 3);
        return mutate(corpus.texts[text % corpus.texts.size()], corpus, source);
    }
    const int heroes = 1 + static_cast<int>(source.below(4)),
              foes = 1 + static_cast<int>(source.below(4));
    const std::string fight =
        drawn_fight(source, heroes, foes, 1 + static_cast<int>(source.below(20)));
    return source.below(2) == 0 ? fight : mutate(fight, corpus, source);
}

TEST(roster_fuzz, EveryMutantIsRefusedWithOneErrorOrWorkedOutWithoutFault) {
    const mutation_corpus corpus = roster_corpus();
    for (const std::string& text : corpus.texts) ASSERT_GT(text.size(), 300u);
    constexpr int mutants = 4500;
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
                    const std::string mutant = mutant_of(n, corpus, source);
                    bool was_refused = false;
                    failures[n] = try_mutant(mutant, drawn(n) ? most_drawn_matchups : most_matchups,
                                             was_refused);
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

// Drawn fights of every size, 1-v-1 to 4-v-4, each worked out exactly with
// room for more states than the mutants have: the first two of each size
// that fit in it, whose states spread far enough to split into groups of
// many HPs (the exact fight once wrote past a group's set of HPs there).
TEST(roster_fuzz, WorksOutDrawnFightsOfEverySizeExactly) {
    const exact_limits room{std::size_t{1} << 17, std::uint64_t{64} << 20};
    constexpr int each_size = 2, seeds = 12;
    std::size_t most_states = 0;
    for (int heroes = 1; heroes <= 4; ++heroes)
        for (int foes = 1; foes <= 4; ++foes) {
            int worked_out = 0;
            for (int seed = 0; seed < seeds && worked_out < each_size; ++seed) {
                mutation_source source(
                    static_cast<std::uint64_t>(1000 * heroes + 100 * foes + seed));
                const int rounds = 1 + static_cast<int>(source.below(20));
                const std::string text = drawn_fight(source, heroes, foes, rounds);
                const roster r = parse_roster(text, "drawn.toml");
                const fight_setup s = set_up_fight(r, r.fights.at(0));
                try {
                    const fight_odds o = work_out_fight(s, room);
                    EXPECT_EQ(odds_fault(s, o), "") << text;
                    most_states = std::max(most_states, o.most_states);
                    ++worked_out;
                } catch (const fight_too_large&) {
                    // past the room: the next seed
                }
            }
            EXPECT_EQ(worked_out, each_size) << heroes << "-v-" << foes;
        }
    EXPECT_GT(most_states, std::size_t{1} << 14) << "some fights hold more than the mutants may";
}

}  // namespace
}  // namespace tarnvale_test
