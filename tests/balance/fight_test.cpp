// Whole fights: the exact odds against every sequence of damages counted
// one by one; the exact sums' guards (carries settled, room shared with
// the fights beside one, a sweep's fight worked out again alone); the
// rules' edge cases, a sample's intervals against the exact chances, the
// replay against the built plug-in playing the same rules through the
// stand-in engine, the roster's fight errors and the built program's fight
// output against golden files.
#include "compute/fight/fight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "brannock_rules/generator.h"
#include "common/markup_text.h"
#include "compute/fight/weight_rows.h"
#include "compute/matchups.h"
#include "compute/roster.h"
#include "compute/sensitivity.h"
#include "compute/sweep.h"
#include "expect_golden.h"
#include "generated_roster.h"
#include "read/goal_text.h"
#include "read/roster_file.h"
#include "show/fight_output.h"
#include "show/number_text.h"
#include "show/refusal_text.h"
#include "show/sensitivity_output.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#if TESTS_HOST_THE_PLUGIN
#include "support/plugin_fixture.h"
#endif

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;
using namespace tarnvale_balance;

std::string data_folder() {
    return program_folder() + "balance_data/";
}

// Parsed once, on the first call, and kept for the whole run, so references to its fights stay
// good in every test. If reading throws, the static stays unset and the next caller tries again.
const roster& fight_roster() {
    static const roster r = read_roster(data_folder() + "fight_roster.toml");
    return r;
}

// The roster's fight of that name, found as --fight finds it.
const fight& fight_of(const roster& r, const std::string& name) {
    return *select_fights(r, {name}, true).front();
}

// Looks up a fighter's place in the set-up, the same index that the odds, the replay's turns and
// the HP arrays use. The tests index with the result straight away, so the name must be one of the
// fight's own; otherwise it is -1.
int fighter_named(const fight_setup& s, const std::string& name) {
    for (std::size_t i = 0; i < s.fighters.size(); ++i)
        if (s.fighters[i].name == name) return static_cast<int>(i);
    return -1;
}

// --- Every sequence of damages, counted one by one -------------------------
//
// The rules written out again as plainly as they read, one path of the fight
// at a time, from the rules library's stats and roll table.

struct counted_fight {
    cpp_rational heroes, foes, undecided;
    std::vector<cpp_rational> heroes_in, foes_in;
    std::vector<std::map<std::int64_t, cpp_rational>> hp_left;
    std::vector<cpp_rational> dealt;
    std::map<std::vector<bool>, cpp_rational> standing;  // by who stands at the end
};

class fight_counter {
  public:
    // Heroes are added before foes, each side in listed order. The test compares fighter i here
    // with fighter i of the set-up, so this order has to match the one set_up_fight gives.
    fight_counter(const roster& r, const fight& f) : r_(r), rounds_(f.rounds) {
        for (int c : f.heroes) add(c, true);
        for (int c : f.foes) add(c, false);
        for (std::size_t i = 0; i < fighters_.size(); ++i) order_.push_back(static_cast<int>(i));
        // The sort must be stable: among equal speeds it keeps the heroes before the foes and each
        // side as listed, which is the rule for ties. Under the other order the list stays as it
        // was built.
        if (f.order == fight_order::speed)
            std::stable_sort(order_.begin(), order_.end(),
                             [&](int a, int b) { return fighters_[a].speed > fighters_[b].speed; });
        result_.heroes_in.assign(rounds_, 0);
        result_.foes_in.assign(rounds_, 0);
        result_.hp_left.resize(fighters_.size());
        result_.dealt.assign(fighters_.size(), 0);
    }

    // Starts everyone at full HP and EP with nothing dealt, at round 0 and turn 0, with a chance
    // of 1 for the walk to divide.
    counted_fight count() {
        std::vector<std::int64_t> hp, dealt(fighters_.size(), 0);
        std::vector<int> ep;
        for (const one& f : fighters_) {
            hp.push_back(f.hp);
            ep.push_back(f.ep);
        }
        walk(0, 0, hp, ep, dealt, 1);
        return result_;
    }

  private:
    struct one {
        int character;
        bool hero;
        int hp, ep, speed;
    };

    // Level and stats are worked out as floats by the rules library and cut to whole numbers, not
    // rounded: 12.9 HP would start the fight as 12.
    void add(int c, bool hero) {
        const character& ch = r_.characters[c];
        const float level = brannock::var_to_float(ch.level.value);
        fighters_.push_back(
            {c, hero, brannock::truncate_to_var_whole(brannock::stats::max_hp(ch.record, level)),
             brannock::truncate_to_var_whole(brannock::stats::max_ep(ch.record, level)),
             brannock::truncate_to_var_whole(brannock::stats::move(ch.record))});
    }

    // The distinct damages of an attack and their weights in 32768 draws.
    std::map<int, std::uint32_t> damages(int attacker, int move, int target) const {
        // Attacks are made with the character's first listed weapon only, so a fighter with a move
        // must have at least one weapon before this is called.
        const character& a = r_.characters[fighters_[attacker].character];
        brannock::roll_outcome table[brannock::roll_count];
        brannock::roll_table(
            brannock::prepare_attack(attack_of(
                r_,
                {fighters_[attacker].character, fighters_[target].character, move, a.weapons[0]},
                0)),
            table);
        std::map<int, std::uint32_t> weights;
        // Several rolls can give the same damage, so their weights are added under one key. That
        // leaves one branch for each distinct damage instead of one for each roll, with the same
        // chances, and keeps the walk short enough to finish.
        for (int k = 0; k < brannock::roll_count; ++k) weights[table[k].damage] += roll_weight(k);
        return weights;
    }

    void end(const std::vector<std::int64_t>& hp, const std::vector<std::int64_t>& dealt,
             const cpp_rational& p) {
        std::vector<bool> standing;
        for (std::size_t f = 0; f < hp.size(); ++f) {
            result_.hp_left[f][hp[f]] += p;
            result_.dealt[f] += p * dealt[f];
            standing.push_back(hp[f] > 0);
        }
        result_.standing[standing] += p;
    }

    // HP, EP and damage come in by value, so each branch changes its own copy and no path sees
    // another's. The number of paths multiplies with every attack, which is why only small fights
    // can be counted this way.
    void walk(int round, int turn, std::vector<std::int64_t> hp, std::vector<int> ep,
              std::vector<std::int64_t> dealt, const cpp_rational& p) {
        // The step to a new round comes before the check for the last one, so a path that has used
        // up the final turn of the final round arrives there with round equal to rounds_ and is
        // counted as undecided.
        if (turn == static_cast<int>(order_.size())) {
            ++round;
            turn = 0;
        }
        if (round == rounds_) {
            result_.undecided += p;
            end(hp, dealt, p);
            return;
        }
        const int f = order_[turn];
        const character& c = r_.characters[fighters_[f].character];
        // The first listed move that the EP left can pay for is used, not the strongest or the
        // cheapest. EP never comes back during a fight, so a fighter may fall back to a later,
        // cheaper move and in the end to none.
        int move = -1;
        for (int m : c.moves)
            if (r_.moves[m].cost <= ep[f]) {
                move = m;
                ep[f] -= r_.moves[m].cost;
                break;
            }
        // A fallen fighter or one without an affordable move passes its turn with the chance
        // undivided, as no roll is made. The EP a fallen fighter may just have paid makes no
        // difference: only standing fighters are chosen as targets, so none is healed back into
        // the fight.
        if (hp[f] <= 0 || move < 0) return walk(round, turn + 1, hp, ep, dealt, p);
        int target = -1;
        for (std::size_t t = 0; t < hp.size(); ++t) {
            if (fighters_[t].hero == fighters_[f].hero || hp[t] <= 0) continue;
            // The first standing opponent is taken, and under the weakest rule only a strictly
            // lower HP replaces it, so ties stay with the one listed first: of opponents at 4 and
            // 4 HP the earlier is hit. One is always found when both sides start standing, since a
            // path ends as soon as a side falls.
            if (target < 0 || (c.target == target_rule::weakest && hp[t] < hp[target]))
                target = static_cast<int>(t);
        }
        for (const auto& [damage, weight] : damages(f, move, target)) {
            std::vector<std::int64_t> after = hp, done = dealt;
            // HP stops at 0, but a negative damage may raise it without an upper limit. The damage
            // dealt is counted in full: 8 damage on a target with 5 HP leaves 0 HP and adds 8 to
            // the attacker's sum.
            after[target] = std::max<std::int64_t>(0, hp[target] - damage);
            done[f] += damage;
            // The branch's share of the path: a damage with weight 8192 of the 32768 draws carries
            // on with a quarter of p.
            const cpp_rational q = p * cpp_rational(weight, draw_count);
            // Only the target's side needs checking, as nobody else lost HP this turn. If it has
            // no one standing the attacker's side wins at once, and the fighters still to act in
            // this round get no turn.
            bool standing = false;
            for (std::size_t t = 0; t < hp.size(); ++t)
                standing =
                    standing || (fighters_[t].hero == fighters_[target].hero && after[t] > 0);
            if (standing) {
                walk(round, turn + 1, after, ep, done, q);
            } else {
                (fighters_[f].hero ? result_.heroes : result_.foes) += q;
                (fighters_[f].hero ? result_.heroes_in : result_.foes_in)[round] += q;
                end(after, done, q);
            }
        }
    }

    // Held by reference, so the roster must outlive the counter; the fighters keep only indices
    // into its characters.
    const roster& r_;
    int rounds_;
    std::vector<one> fighters_;
    std::vector<int> order_;
    counted_fight result_;
};

TEST(exact_fight, AgreesWithEveryDamageSequenceCounted) {
    const roster& r = fight_roster();
    for (const char* name : {"duel", "pack", "rat hunt", "mending", "shadow boxing"}) {
        SCOPED_TRACE(name);
        const fight& f = fight_of(r, name);
        const counted_fight counted = fight_counter(r, f).count();
        const fight_setup s = set_up_fight(r, f);
        const fight_odds exact = work_out_fight(s);
        EXPECT_EQ(exact.heroes_win.value + exact.foes_win.value + exact.undecided.value, 1);
        EXPECT_EQ(exact.heroes_win.value, counted.heroes);
        EXPECT_EQ(exact.foes_win.value, counted.foes);
        EXPECT_EQ(exact.undecided.value, counted.undecided);
        for (int round = 0; round < f.rounds; ++round) {
            EXPECT_EQ(exact.heroes_win_in[round].value, counted.heroes_in[round]) << round + 1;
            EXPECT_EQ(exact.foes_win_in[round].value, counted.foes_in[round]) << round + 1;
        }
        for (std::size_t i = 0; i < s.fighters.size(); ++i) {
            SCOPED_TRACE(s.fighters[i].name);
            const fighter_odds& fo = exact.fighters[i];
            std::map<std::int64_t, cpp_rational> hp_left;
            cpp_rational mean = 0;
            for (const auto& [hp, chance] : fo.hp_left) {
                EXPECT_GT(chance.value, 0);
                hp_left[hp] = chance.value;
                mean += chance.value * hp;
            }
            std::map<std::int64_t, cpp_rational> expected = counted.hp_left[i];
            std::erase_if(expected, [](const auto& e) { return e.second == 0; });
            EXPECT_EQ(hp_left, expected);
            EXPECT_EQ(fo.falls.value, hp_left.count(0) ? hp_left[0] : cpp_rational(0));
            EXPECT_EQ(fo.hp_left_mean.value, mean);
            EXPECT_EQ(fo.damage_dealt_mean.value, counted.dealt[i]);
        }
    }
}

TEST(exact_fight, GivesEveryEndStateByWhoStandsAsTheSequencesCountedDo) {
    // The roster's fights, and a 2-v-1 (two ways for the heroes to win, one
    // of them behind one hero's fall), against the sequences counted.
    roster r = fight_roster();
    fight two_on_one = fight_of(r, "pack");
    two_on_one.name = "two on one";
    two_on_one.foes.resize(1);
    two_on_one.rounds = 3;
    r.fights.push_back(two_on_one);
    for (const char* name :
         {"duel", "pack", "rat hunt", "mending", "shadow boxing", "two on one"}) {
        SCOPED_TRACE(name);
        const fight& f = fight_of(r, name);
        const counted_fight counted = fight_counter(r, f).count();
        const fight_setup s = set_up_fight(r, f);
        const fight_odds exact = work_out_fight(s);
        std::map<std::vector<bool>, cpp_rational> expected = counted.standing, got;
        std::erase_if(expected, [](const auto& e) { return e.second == 0; });
        cpp_rational total = 0, heroes = 0, foes = 0, undecided = 0;
        std::vector<cpp_rational> falls(s.fighters.size(), 0);
        for (std::size_t i = 0; i < exact.survivors.size(); ++i) {
            const fight_end_state& e = exact.survivors[i];
            EXPECT_EQ(got.count(e.standing), 0u) << "an end state given twice";
            got[e.standing] = e.chance.value;
            if (i > 0) {
                EXPECT_GE(exact.survivors[i - 1].chance.value, e.chance.value);
            }
            total += e.chance.value;
            (e.outcome == fight_winner::heroes ? heroes
             : e.outcome == fight_winner::foes ? foes
                                               : undecided) += e.chance.value;
            for (std::size_t g = 0; g < s.fighters.size(); ++g)
                if (!e.standing[g]) falls[g] += e.chance.value;
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(total, 1);
        EXPECT_EQ(heroes, exact.heroes_win.value);
        EXPECT_EQ(foes, exact.foes_win.value);
        EXPECT_EQ(undecided, exact.undecided.value);
        for (std::size_t g = 0; g < s.fighters.size(); ++g)
            EXPECT_EQ(falls[g], exact.fighters[g].falls.value) << s.fighters[g].name;
        if (f.name == "two on one") {
            EXPECT_GE(exact.survivors.size(), 3u);
        }
    }
}

TEST(end_states, OrderTheLikeliestFirstAndTiesByTheFirstFighterStanding) {
    const roster& r = fight_roster();
    const fight_setup s = set_up_fight(r, fight_of(r, "pack"));  // 2 heroes, then 2 foes
    const cpp_rational third(1, 3), sixth(1, 6);
    const std::vector<fight_end_state> ends = end_states(s, {{0b0100, {sixth}},
                                                             {0b0011, {sixth}},
                                                             {0b1010, {third}},
                                                             {0b0110, {0}},
                                                             {0b0010, {sixth}},
                                                             {0b1001, {sixth}}});
    const std::vector<std::vector<bool>> standing{{false, true, false, true},
                                                  {true, true, false, false},
                                                  {true, false, false, true},
                                                  {false, true, false, false},
                                                  {false, false, true, false}};
    const std::vector<fight_winner> outcomes{fight_winner::undecided, fight_winner::heroes,
                                             fight_winner::undecided, fight_winner::heroes,
                                             fight_winner::foes};
    ASSERT_EQ(ends.size(), standing.size()) << "a state of no chance is left out";
    for (std::size_t i = 0; i < ends.size(); ++i) {
        EXPECT_EQ(ends[i].standing, standing[i]) << i;
        EXPECT_EQ(ends[i].outcome, outcomes[i]) << i;
    }
}

TEST(fight_text, EndedByRoundSaysTheRoundsThatCarryAllButATenthOfAPercent) {
    const auto odds = [](std::vector<cpp_rational> heroes, std::vector<cpp_rational> foes) {
        fight_odds o;
        for (const cpp_rational& c : heroes) o.heroes_win_in.push_back({c});
        for (const cpp_rational& c : foes) o.foes_win_in.push_back({c});
        return o;
    };
    const cpp_rational o0 = 0, half(1, 2), quarter(1, 4), tiny(1, 2000);
    struct {
        const char* what;
        fight_odds o;
        std::string text;
    } cases[] = {
        {"no side ever falls", odds({o0, o0}, {o0, o0}), "none before the last round is over"},
        {"rounds that end none are skipped at the start and end",
         odds({o0, half, o0, o0}, {o0, quarter, o0, o0}), "2 50.00%/25.00% (heroes/foes won)"},
        {"the tail past 99.9% of the ends said as one share",
         odds({half, quarter - tiny, tiny / 2, tiny / 2}, {o0, o0, o0, o0}),
         "1 50.00%/0%, 2 74.95%/0% (heroes/foes won); rounds 3 to 4 add 0.05%"},
        {"one round left over", odds({half, tiny}, {quarter, o0}),
         "1 50.00%/25.00% (heroes/foes won); round 2 adds 0.05%"},
        {"the rest from a round that ends none", odds({half, o0, tiny}, {quarter, o0, o0}),
         "1 50.00%/25.00% (heroes/foes won); rounds 2 to 3 add 0.05%"},
    };
    for (const auto& c : cases) EXPECT_EQ(ends_by_round_text(c.o), c.text) << c.what;
}

TEST(exact_fight, StopsPastItsLimitsNamingTheFightAndTheNumbers) {
    const roster& r = fight_roster();
    const fight_setup s = set_up_fight(r, fight_of(r, "duel"));
    struct {
        exact_limits limits;
        const char* message;
    } const cases[] = {
        {{10, state_byte_limit},
         "the fight 'duel' is too large to work out exactly: in round 2 at knight's turn it "
         "would reach at least 15 distinct states, past the 10 it may hold at one step within its "
         "memory budget of 768M (--memory); 1 round would fit (it has 3): --set "
         "fight.duel.rounds=1, or --sample 100000 gives its "
         "odds sampled from 100,000 fights"},
        // Past the limit in its first round: no fewer rounds would fit.
        {{1, state_byte_limit},
         "the fight 'duel' is too large to work out exactly: in round 1 at knight's turn it "
         "would reach at least 3 distinct states, past the 1 it may hold at one step within its "
         "memory budget of 768M (--memory); even its first round passes it, so no fewer rounds "
         "would fit: --sample 100000 gives its odds "
         "sampled from 100,000 fights"},
        // The bytes count the records of the step it works out and of the
        // one it works from.
        {{state_limit, 400},
         "the fight 'duel' is too large to work out exactly: in round 2 at wolf's turn it would "
         "hold at least 432 bytes of states (12 of 16 bytes, and the 15 of 16 bytes it works "
         "from), past its memory budget of 400 bytes (--memory); 1 round would fit (it has 3): "
         "--set "
         "fight.duel.rounds=1, or --sample 100000 gives its odds sampled from 100,000 fights"},
        // A small budget is held by its bytes.
        {within_budget(400),
         "the fight 'duel' is too large to work out exactly: in round 2 at wolf's turn it would "
         "hold at least 432 bytes of states (12 of 16 bytes, and the 15 of 16 bytes it works "
         "from), past its memory budget of 400 bytes (--memory); 1 round would fit (it has 3): "
         "--set "
         "fight.duel.rounds=1, or --sample 100000 gives its odds sampled from 100,000 fights"},
    };
    for (const auto& c : cases) {
        try {
            work_out_fight(s, c.limits);
            ADD_FAILURE() << c.message << ": no error";
        } catch (const fight_too_large& e) {
            EXPECT_EQ(refusal_text(e), c.message);
            EXPECT_EQ(std::string(e.what()), "the fight 'duel'");
        }
    }
    EXPECT_NO_THROW(work_out_fight(s, {work_out_fight(s).most_states, state_byte_limit}));
}

// The words of each refusal from its data alone: memory that ran out, the
// room the fights beside it took, the rounds that would fit said in the
// plural, a name that a --set path quotes, a name's control byte shown as
// its code point, and where it was met before it.
TEST(exact_fight, WordsEachRefusalFromItsData) {
    exact_refusal ran_out;
    ran_out.kind = refusal_kind::memory_ran_out;
    ran_out.fight = "road.ambush";
    ran_out.rounds = 20;
    ran_out.round = 3;
    ran_out.rounds_that_fit = 2;
    ran_out.budget = std::uint64_t{4} << 30;
    exact_refusal beside;
    beside.kind = refusal_kind::beside_others;
    beside.fight = "duel";
    exact_refusal quoted = ran_out;
    quoted.fight = "the \"pass\"";
    quoted.round = 1;
    quoted.rounds_that_fit = 0;
    exact_refusal states;
    states.fight = "a\x1b[2J";
    states.rounds = 4;
    states.round = 4;
    states.rounds_that_fit = 3;
    states.attacker = "w\x1bolf";
    states.states = 12;
    states.state_limit = 11;
    states.budget = 1000;
    struct {
        const exact_refusal& why;
        const char* text;
    } const cases[] = {
        {ran_out,
         "the fight 'road.ambush' is too large to work out exactly: memory ran out in round 3 "
         "within its memory budget of 4G (--memory); 2 rounds would fit (it has 20): --set "
         "fight.\"road.ambush\".rounds=2, or --sample 100000 gives its odds sampled from "
         "100,000 fights"},
        {beside, "the fight 'duel' finds too little room beside the fights worked out with it"},
        {quoted,
         "the fight 'the \"pass\"' is too large to work out exactly: memory ran out in round 1 "
         "within its memory budget of 4G (--memory); even its first round passes it, so no "
         "fewer rounds would fit: --sample 100000 gives its odds sampled from 100,000 fights"},
        {states,
         "the fight 'aU+001B[2J' is too large to work out exactly: in round 4 at wU+001Bolf's "
         "turn it would reach 12 distinct states, past the 11 it may hold at one step within "
         "its memory budget of 1000 bytes (--memory); 3 rounds would fit (it has 4): --set "
         "fight.aU+001B[2J.rounds=3, or --sample 100000 gives its odds sampled from 100,000 "
         "fights"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal_text(c.why), c.text);
    fight_too_large met(beside);
    met.met_at = {"old.toml", "at 3"};
    EXPECT_EQ(error_text(met),
              "old.toml: at 3: the fight 'duel' finds too little room beside the fights worked "
              "out with it");
    EXPECT_EQ(error_text(fight_error("the fight 'duel': no one fights")),
              "the fight 'duel': no one fights");
}

// A budget's limits: its bytes, and one state at one step for each 192
// bytes of it, never fewer than a 32-bit build's 2^22; and its size as
// --memory writes it.
TEST(memory_budget, GivesItsBytesAndTheStatesThatFollow) {
    struct {
        std::uint64_t budget;
        std::size_t states;
        const char* text;
    } const cases[] = {
        {400, state_limit, "400 bytes"},
        {std::uint64_t{256} << 20, state_limit, "256M"},
        {state_byte_limit, state_limit, "768M"},
        {std::uint64_t{1536} << 20, 2 * state_limit, "1536M"},
        {std::uint64_t{4} << 30, 22369621, "4G"},
        {(std::uint64_t{4} << 30) + 1024, 22369626, "4194305K"},
    };
    for (const auto& c : cases) {
        const exact_limits limits = within_budget(c.budget);
        EXPECT_EQ(limits.bytes, c.budget) << c.text;
        EXPECT_EQ(limits.states, c.states) << c.text;
        EXPECT_EQ(memory_size_text(c.budget), c.text);
    }
}

// A four-a-side fight (a generated one, as the fight benchmark writes them)
// whose states pass the limit in its second round: the first walk, which
// only counts, finds it there and stops before any weight is worked out.
TEST(exact_fight, RefusesAFightPastTheLimitWhereItsStatesPassIt) {
    const roster r = read_roster(data_folder() + "four_a_side.toml");
    const fight_setup s = set_up_fight(r, r.fights.at(0));
    try {
        work_out_fight(s);
        ADD_FAILURE() << "no error";
    } catch (const fight_too_large& e) {
        EXPECT_EQ(e.refusal.kind, refusal_kind::states);
        EXPECT_EQ(e.refusal.round, 2);
        EXPECT_EQ(e.refusal.attacker, "fighter2");
        EXPECT_EQ(e.refusal.states, 4194412u);
        EXPECT_TRUE(e.refusal.at_least);
        EXPECT_EQ(e.refusal.state_limit, state_limit);
        EXPECT_EQ(e.refusal.budget, state_byte_limit);
        EXPECT_EQ(e.refusal.rounds_that_fit, 1);
        EXPECT_FALSE(e.for_want_of_room());
        EXPECT_EQ(refusal_text(e),
                  "the fight 'generated' is too large to work out exactly: in round 2 at "
                  "fighter2's turn it would reach at least 4194412 distinct states, past the "
                  "4194304 it may hold at one step within its memory budget of 768M (--memory); 1 "
                  "round would fit (it has 20): --set "
                  "fight.generated.rounds=1, or --sample 100000 gives its odds sampled from "
                  "100,000 fights");
    }
}

// The walk that counts the states, alone, finds the sizes that working the
// fight out gives, and refuses what it refuses in the same words.
TEST(exact_fight, IsMeasuredAsItIsWorkedOut) {
    const roster demo = read_roster(data_folder() + "demo_roster.toml");
    const fight_setup setups[] = {set_up_fight(demo, demo.fights.at(0)),
                                  set_up_fight(fight_roster(), fight_of(fight_roster(), "pack")),
                                  set_up_fight(fight_roster(), fight_of(fight_roster(), "duel"))};
    for (const fight_setup& s : setups) {
        SCOPED_TRACE(s.name);
        const fight_odds o = work_out_fight(s);
        const fight_size size = measure_fight(s);
        EXPECT_EQ(size.most_states, o.most_states);
        EXPECT_EQ(size.most_bytes, o.most_bytes);
    }
    const auto refusal = [](const auto& work_out) {
        try {
            work_out();
        } catch (const fight_too_large& e) {
            return refusal_text(e);
        }
        return std::string("no error");
    };
    const fight_setup& duel = setups[2];
    const exact_limits few{10, state_byte_limit};
    EXPECT_EQ(refusal([&] { measure_fight(duel, few); }),
              refusal([&] { work_out_fight(duel, few); }));
    const roster four = read_roster(data_folder() + "four_a_side.toml");
    const fight_setup large = set_up_fight(four, four.fights.at(0));
    const std::string refused = refusal([&] { measure_fight(large); });
    EXPECT_NE(refused, "no error");
    EXPECT_EQ(refused, refusal([&] { work_out_fight(large); }));
}

// The exact fight's innermost sums give the same whole numbers in AVX2 as
// in SSE2, for every length of row (the wide loops, the narrow ones and
// what is left over) and for limbs and weights up to their highest bits.
TEST(weight_rows, GiveTheSameSumsInAvx2AsInSse2) {
    const exact::row_sums* avx2 = exact::avx2_row_sums();
    if (avx2 == nullptr) GTEST_SKIP() << "this processor has no AVX2";
    const exact::row_sums& sse2 = exact::sse2_row_sums();
    // A fixed start makes every run test the same numbers, so a failure can be repeated. The state
    // wraps around at 64 bits by design, and the upper half is returned because the low bits of
    // such a generator are the least random.
    std::uint64_t state = 0x6669676874;
    const auto next = [&] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 32);
    };
    // The lengths lie just below, at and just above 4, 8 and 16, where a loop over whole registers
    // hands what is left to a narrower one. 0 checks that an empty row changes nothing.
    for (std::size_t count : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 33}) {
        const int rows = 3;
        // The one element past the rows keeps the arrays from being empty when the length is 0. In
        // the sums it also serves as a guard: a write past the last row by only one of the two
        // versions makes the vectors differ.
        std::vector<std::uint32_t> from(rows * count + 1), times(rows);
        // Odd lengths have the top bit set in every limb, which brings out a multiplication that
        // treats the numbers as signed.
        for (std::uint32_t& x : from) x = next() | (count % 2 ? 0x80000000u : 0);
        for (std::uint32_t& t : times) t = next();
        std::vector<std::uint64_t> start(rows * count + 1);
        // Starting values below 2^31 leave room for a full product: (2^32 - 1)^2 plus 2^31 - 1
        // still fits in 64 bits.
        for (std::uint64_t& x : start) x = next() >> 1;
        std::vector<std::uint64_t> a = start, b = start;
        sse2.rows_times(a.data(), count, from.data(), count, rows, count, times[0]);
        avx2->rows_times(b.data(), count, from.data(), count, rows, count, times[0]);
        EXPECT_EQ(a, b) << count << " a row, rows times one number";
        // Both are set back because the first pair of calls has changed them; the second pair then
        // starts from the same known numbers.
        a = b = start;
        sse2.row_times_each(a.data(), count, from.data(), rows, count, times.data());
        avx2->row_times_each(b.data(), count, from.data(), rows, count, times.data());
        EXPECT_EQ(a, b) << count << " a row, one row times each number";
    }
}

// --- The paths that keep the exact sums exact ---------------------------------

// Every fraction of two exact fights, and what they held at most.
void expect_same_fractions(const fight_odds& a, const fight_odds& b) {
    const auto values = [](const std::vector<estimate>& v) {
        std::vector<cpp_rational> out;
        for (const estimate& e : v) out.push_back(e.value);
        return out;
    };
    EXPECT_EQ(a.heroes_win.value, b.heroes_win.value);
    EXPECT_EQ(a.foes_win.value, b.foes_win.value);
    EXPECT_EQ(a.undecided.value, b.undecided.value);
    EXPECT_EQ(a.mean_rounds.value, b.mean_rounds.value);
    EXPECT_EQ(values(a.heroes_win_in), values(b.heroes_win_in));
    EXPECT_EQ(values(a.foes_win_in), values(b.foes_win_in));
    ASSERT_EQ(a.fighters.size(), b.fighters.size());
    for (std::size_t i = 0; i < a.fighters.size(); ++i) {
        SCOPED_TRACE(i);
        const fighter_odds &x = a.fighters[i], &y = b.fighters[i];
        EXPECT_EQ(x.falls.value, y.falls.value);
        EXPECT_EQ(x.hp_left_mean.value, y.hp_left_mean.value);
        EXPECT_EQ(x.damage_dealt_mean.value, y.damage_dealt_mean.value);
        ASSERT_EQ(x.hp_left.size(), y.hp_left.size());
        for (std::size_t h = 0; h < x.hp_left.size(); ++h) {
            EXPECT_EQ(x.hp_left[h].first, y.hp_left[h].first);
            EXPECT_EQ(x.hp_left[h].second.value, y.hp_left[h].second.value);
        }
    }
    EXPECT_EQ(a.most_states, b.most_states);
    EXPECT_EQ(a.most_bytes, b.most_bytes);
}

fight_attack attack_of_damages(const std::vector<hit_damage>& damages) {
    fight_attack a{};
    a.damages = damages;
    a.at_least.resize(damages.size());
    std::uint32_t above = 0;
    for (std::size_t k = damages.size(); k-- > 0;) {
        above += damages[k].weight;
        a.at_least[k] = above;
        a.total += std::int64_t{damages[k].damage} * damages[k].weight;
    }
    return a;
}

// A hunter fells a decoy of 1 HP at once, then strikes a wall of 10,000
// HP for 1, 301 or 601 a blow while the wall waits. The wall's HPs lie 300
// apart, too far apart to sum in place: each state makes one state for
// each damage, and those that three paths reach (601 then 1, 301 twice, 1
// then 601) are merged as the fallen decoy's turn passes them on. Built
// by hand: no roster's damages lie so far apart.
const hit_damage blows[] = {{1, 10001}, {301, 12345}, {601, 10422}};
fight_setup hunter_and_wall(int rounds) {
    fight_setup s;
    s.name = "hunter and wall";
    s.rounds = rounds;
    const auto fighter = [&](const char* name, bool hero, int hp, bool acts) {
        fight_fighter f;
        f.name = name;
        f.hero = hero;
        f.max_hp = hp;
        f.move.assign(rounds, acts ? 0 : -1);
        f.ep.assign(rounds, 0);
        return f;
    };
    s.fighters = {fighter("hunter", true, 10, true), fighter("decoy", false, 1, true),
                  fighter("wall", false, 10000, false)};
    s.turns = {0, 1, 2};
    s.attack_tables = {attack_of_damages({std::begin(blows), std::end(blows)}),
                       attack_of_damages({{1, draw_count}})};
    s.attacks.assign(3, std::vector<std::vector<int>>(rounds, std::vector<int>(3, -1)));
    for (int round = 0; round < rounds; ++round) {
        s.attacks[0][round][1] = s.attacks[0][round][2] = 0;
        s.attacks[1][round][0] = 1;
    }
    return s;
}

TEST(exact_fight, MergesTheStatesThatManyPathsReach) {
    constexpr int rounds = 12;
    const fight_odds o = work_out_fight(hunter_and_wall(rounds));
    EXPECT_EQ(o.undecided.value, 1);
    EXPECT_EQ(o.mean_rounds.value, rounds);
    EXPECT_EQ(o.fighters[1].falls.value, 1);
    // The wall's HP after a blow in each round from the second, path by path.
    std::map<std::int64_t, cpp_rational> expected{{10000, 1}};
    cpp_rational mean_blow = 0;
    for (const hit_damage& b : blows) mean_blow += cpp_rational(b.weight, draw_count) * b.damage;
    for (int round = 2; round <= rounds; ++round) {
        std::map<std::int64_t, cpp_rational> after;
        for (const auto& [hp, chance] : expected)
            for (const hit_damage& b : blows)
                after[hp - b.damage] += chance * cpp_rational(b.weight, draw_count);
        expected = after;
    }
    std::map<std::int64_t, cpp_rational> wall;
    for (const auto& [hp, chance] : o.fighters[2].hp_left) wall[hp] = chance.value;
    EXPECT_EQ(wall, expected);
    EXPECT_EQ(o.fighters[0].damage_dealt_mean.value, rounds * mean_blow);
}

// The weights' sums settle their carries every 2^16 products, the most a
// 64-bit column takes, which these fights never reach: settled after
// every two instead, each gives the same fractions, so that a carry lost
// or misplaced in settling shows. The demo fight settles the sums of the
// weights that fall and of many damages side by side, the hunter's those
// of the states passed on.
TEST(exact_fight, GivesTheSameFractionsSettlingEveryTwoProducts) {
    const roster demo = read_roster(data_folder() + "demo_roster.toml");
    const fight_setup setups[] = {set_up_fight(demo, demo.fights.at(0)),
                                  set_up_fight(fight_roster(), fight_of(fight_roster(), "duel")),
                                  hunter_and_wall(12)};
    for (const fight_setup& s : setups) {
        SCOPED_TRACE(s.name);
        exact_limits often;
        often.settle_every = 2;
        expect_same_fractions(work_out_fight(s, often), work_out_fight(s));
    }
}

// A fight's steps shared over threads give the same fractions to the bit,
// the same end states and the same sizes, on any number of threads and in
// pieces of any size (down to a part each); the walk that counts alone
// finds those sizes too; and a step past the limits is refused in the same
// words, at the same group, as one walked through on one thread.
TEST(exact_fight, GivesTheSameFractionsOnAnyNumberOfThreads) {
    const roster demo = read_roster(data_folder() + "demo_roster.toml");
    const roster three = parse_roster(generated_fight(3, 4, 3), "three.toml");
    const fight_setup setups[] = {set_up_fight(demo, demo.fights.at(0)),
                                  set_up_fight(fight_roster(), fight_of(fight_roster(), "pack")),
                                  set_up_fight(fight_roster(), fight_of(fight_roster(), "mending")),
                                  hunter_and_wall(12), set_up_fight(three, three.fights.at(0))};
    const auto refusal = [](const auto& work_out) {
        try {
            work_out();
        } catch (const fight_too_large& e) {
            return refusal_text(e);
        }
        return std::string("no error");
    };
    for (const fight_setup& s : setups) {
        SCOPED_TRACE(s.name);
        const fight_odds alone = work_out_fight(s);
        // Limits that the fight passes at its largest step, in states and
        // in bytes.
        const exact_limits few_states{alone.most_states - 1, state_byte_limit};
        const exact_limits few_bytes{state_limit, alone.most_bytes - 1};
        const std::string refused_states = refusal([&] { work_out_fight(s, few_states); });
        const std::string refused_bytes = refusal([&] { work_out_fight(s, few_bytes); });
        EXPECT_NE(refused_states, "no error");
        EXPECT_NE(refused_bytes, "no error");
        for (const unsigned threads : {2u, 3u, 15u})
            for (const std::size_t piece : {std::size_t{1}, std::size_t{200}}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " +
                             std::to_string(piece));
                exact_limits shared;
                shared.piece_records = piece;
                const fight_odds o = work_out_fight(s, shared, threads);
                expect_same_fractions(o, alone);
                ASSERT_EQ(o.survivors.size(), alone.survivors.size());
                for (std::size_t i = 0; i < o.survivors.size(); ++i) {
                    EXPECT_EQ(o.survivors[i].standing, alone.survivors[i].standing);
                    EXPECT_EQ(o.survivors[i].chance.value, alone.survivors[i].chance.value);
                }
                const fight_size size = measure_fight(s, shared, threads);
                EXPECT_EQ(size.most_states, alone.most_states);
                EXPECT_EQ(size.most_bytes, alone.most_bytes);
                for (auto [limits, refused] :
                     {std::pair{few_states, refused_states}, std::pair{few_bytes, refused_bytes}}) {
                    limits.piece_records = piece;
                    EXPECT_EQ(refusal([&] { work_out_fight(s, limits, threads); }), refused);
                    EXPECT_EQ(refusal([&] { measure_fight(s, limits, threads); }), refused);
                }
            }
    }
}

// A fight shared over threads shares its room with the fights beside it as
// one on a single thread does: it gives back all it took, and refuses for
// want of room, keeping nothing, when the others leave too little.
TEST(exact_fight, SharedOverThreadsSharesItsRoomWithTheFightsBesideIt) {
    const roster demo = read_roster(data_folder() + "demo_roster.toml");
    const fight_setup s = set_up_fight(demo, demo.fights.at(0));
    std::atomic<std::uint64_t> held{0};
    exact_limits beside;
    beside.bytes = std::uint64_t{16} << 20;
    beside.side_by_side = &held;
    beside.piece_records = 64;
    expect_same_fractions(work_out_fight(s, beside, 8), work_out_fight(s));
    EXPECT_EQ(held, 0u);
    const std::uint64_t others = beside.bytes - (std::uint64_t{1} << 20) - 1;
    held = others;
    try {
        work_out_fight(s, beside, 8);
        ADD_FAILURE() << "no error";
    } catch (const fight_too_large& e) {
        EXPECT_TRUE(e.for_want_of_room());
        EXPECT_EQ(refusal_text(e),
                  "the fight 'demo battle' finds too little room beside the fights worked out "
                  "with it");
    }
    EXPECT_EQ(held, others);
}

// Fights worked out side by side share one count of their states' bytes,
// within the bytes one fight may hold (or the bytes they share, where a
// fight is held to fewer of its own), taking a megabyte at least at a
// time: a fight that finds too little left refuses for want of room,
// keeping nothing; one that has room gives back all it took.
TEST(exact_fight, SharesItsRoomWithTheFightsBesideIt) {
    const fight_setup s = set_up_fight(fight_roster(), fight_of(fight_roster(), "duel"));
    std::atomic<std::uint64_t> held{0};
    exact_limits beside;
    beside.bytes = std::uint64_t{4} << 20;
    beside.side_by_side = &held;
    expect_same_fractions(work_out_fight(s, beside), work_out_fight(s));
    EXPECT_EQ(held, 0u);
    // The others hold all but half a megabyte.
    const std::uint64_t others = beside.bytes - (std::uint64_t{1} << 19);
    held = others;
    try {
        work_out_fight(s, beside);
        ADD_FAILURE() << "no error";
    } catch (const fight_too_large& e) {
        EXPECT_TRUE(e.for_want_of_room());
        EXPECT_TRUE(e.beside_others());
        EXPECT_EQ(refusal_text(e),
                  "the fight 'duel' finds too little room beside the fights worked out with it");
    }
    EXPECT_EQ(held, others);
    // A fight held to fewer bytes of its own than the others share fits
    // beside them as long as the room they share has its bytes.
    exact_limits own_share = beside;
    own_share.shared_bytes = std::uint64_t{64} << 20;
    held = std::uint64_t{8} << 20;
    expect_same_fractions(work_out_fight(s, own_share), work_out_fight(s));
    EXPECT_EQ(held, std::uint64_t{8} << 20);
}

// A sweep's exact fights share two thirds of the bytes one fight may hold,
// and one that finds too little left is worked out again alone, with all
// of them. With 64 KB a fight, the fights side by side have less than the
// megabyte one takes of them at once: each is worked out again alone, to
// the same rows as with room enough. With 300 bytes even the duel alone
// is too large: it is sampled, saying so against the bytes of a fight
// alone, and with exact odds insisted on that is the error.
TEST(exact_fight, IsWorkedOutAgainAloneInASweepThatLeavesItTooLittleRoom) {
    const roster& base = fight_roster();
    sweep_plan plan;
    plan.roster_at = [&](std::size_t i) {
        roster r = base;
        for (fight& f : r.fights) f.rounds = 2 + static_cast<int>(i);
        return r;
    };
    plan.value_label = [](std::size_t i) { return std::to_string(2 + i) + " rounds"; };
    sweep_axis rounds;
    rounds.values = {2, 3, 4};
    rounds.own = 3;
    plan.axes = {rounds};
    for (const char* name : {"duel", "pack"})
        plan.fights.push_back(static_cast<int>(&fight_of(base, name) - base.fights.data()));
    plan.threads = 3;
    const std::vector<sweep_row> roomy = run_sweep(plan);
    plan.fight_bytes = std::uint64_t{64} << 10;
    const std::vector<sweep_row> cramped = run_sweep(plan);
    ASSERT_EQ(cramped.size(), roomy.size());
    for (std::size_t i = 0; i < roomy.size(); ++i) {
        SCOPED_TRACE(plan.value_label(i));
        EXPECT_EQ(cramped[i].values, roomy[i].values);
        ASSERT_EQ(cramped[i].fights.size(), 2u);
        for (std::size_t f = 0; f < 2; ++f) {
            EXPECT_EQ(cramped[i].fights[f].heroes_win.value, roomy[i].fights[f].heroes_win.value);
            EXPECT_EQ(cramped[i].fights[f].foes_win.value, roomy[i].fights[f].foes_win.value);
            EXPECT_EQ(cramped[i].fights[f].undecided.value, roomy[i].fights[f].undecided.value);
        }
    }
    plan.fight_bytes = 300;
    const std::string too_large =
        "the fight 'duel' is too large to work out exactly: in round 2 at knight's turn it "
        "would hold at least 348 bytes of states (15 of 16 bytes, and the 9 of 12 bytes it "
        "works from), past its memory budget of 300 bytes (--memory); 1 round would fit (it "
        "has 2): --set fight.duel.rounds=1, or --sample 100000 gives its odds sampled from "
        "100,000 fights";
    // Past the limits alone, it is sampled.
    const std::vector<sweep_row> sampled = run_sweep(plan);
    ASSERT_EQ(sampled.size(), roomy.size());
    ASSERT_TRUE(sampled[0].exact_refused[0].has_value());
    EXPECT_EQ(refusal_text(*sampled[0].exact_refused[0]), too_large);
    EXPECT_TRUE(sampled[0].fights[0].sampled);
    plan.exact = true;
    try {
        run_sweep(plan);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(error_text(e), "2 rounds: " + too_large);
    }
}

// A sensitivity's steps and its searches toward a target share two thirds
// of the bytes one fight may hold, as a sweep's fights do: with 1M a fight,
// none finds room beside the others (a fight takes a megabyte of them at
// once), and each step, each search and each value of a range weighed
// whole is worked out again alone, to the same rows as with room enough.
TEST(exact_fight, IsWorkedOutAgainAloneInASensitivityThatLeavesItTooLittleRoom) {
    const roster& base = fight_roster();
    const fight& duel = fight_of(base, "duel");
    const auto weapon_named = [&](const char* name) {
        return static_cast<std::size_t>(
            std::find_if(base.weapons.begin(), base.weapons.end(),
                         [&](const weapon& w) { return w.name == name; }) -
            base.weapons.begin());
    };
    const std::size_t blade = weapon_named("blade");
    ASSERT_LT(blade, base.weapons.size());
    // Two numbers: the weapon's magnitude, taken within 100 of its own value
    // (a range searched), and the fight's rounds within 5 (a range weighed
    // whole, each value a fight of its own).
    const goal target = read_goal("heroes_win ~ 50%");
    sensitivity_plan plan;
    plan.fight = static_cast<int>(&duel - base.fights.data());
    plan.numbers = {{{"weapon", "blade", "magnitude", -1, "weapon.blade.magnitude"},
                     base.weapons[blade].magnitude},
                    {{"fight", "duel", "rounds", -1, "fight.duel.rounds"}, duel.rounds}};
    plan.roster_at = [&](std::size_t i, const cpp_rational& value) {
        const cpp_rational own = plan.numbers[i].value;
        const int window = i == 0 ? 100 : 5;
        if (value < own - window || value > own + window)
            throw roster_error("out of the test's range");
        roster r = base;
        const int v = static_cast<int>(numerator(value) / denominator(value));
        if (i == 0)
            r.weapons[blade].magnitude = v;
        else
            r.fights[static_cast<std::size_t>(plan.fight)].rounds = v;
        return r;
    };
    plan.threads = 3;
    plan.toward = &target.clauses.at(0);
    const fight_sensitivity roomy = work_out_sensitivity(base, plan);
    plan.fight_bytes = std::uint64_t{1} << 20;
    const fight_sensitivity cramped = work_out_sensitivity(base, plan);
    ASSERT_EQ(cramped.rows.size(), roomy.rows.size());
    const auto same = [](const std::optional<stepped_fight>& a,
                         const std::optional<stepped_fight>& b) {
        ASSERT_EQ(a.has_value(), b.has_value());
        if (!a) return;
        EXPECT_EQ(a->value, b->value);
        EXPECT_EQ(a->odds.heroes_win.value, b->odds.heroes_win.value);
        EXPECT_EQ(a->odds.foes_win.value, b->odds.foes_win.value);
        EXPECT_EQ(a->odds.undecided.value, b->odds.undecided.value);
    };
    for (std::size_t k = 0; k < roomy.rows.size(); ++k) {
        const sensitivity_row &a = roomy.rows[k], &b = cramped.rows[k];
        SCOPED_TRACE(a.number.path.text);
        EXPECT_EQ(b.number.path.text, a.number.path.text);
        same(a.below, b.below);
        same(a.above, b.above);
        same(a.toward, b.toward);
        ASSERT_TRUE(a.toward.has_value());
        EXPECT_EQ(notes_text(b), notes_text(a));
        EXPECT_EQ(b.toward_shortfall, a.toward_shortfall);
        EXPECT_EQ(b.searched_from, a.searched_from);
        EXPECT_EQ(b.searched_to, a.searched_to);
        EXPECT_EQ(b.tried, a.tried);
        EXPECT_EQ(b.proven, a.proven);
    }
    EXPECT_FALSE(roomy.rows[0].proven && roomy.rows[1].proven) << "one range is searched";
}

// Each step without a fight says why, below's first: the game seeing its
// value as the roster's own, the roster refusing the value (its message),
// or the fight refused exact odds there alone, within the whole budget.
TEST(sensitivity, SaysWhyEachStepHasNoFight) {
    roster base = fight_roster();
    const int fight_index = static_cast<int>(&fight_of(base, "duel") - base.fights.data());
    base.fights[static_cast<std::size_t>(fight_index)].rounds = 1;
    sensitivity_plan plan;
    plan.fight = fight_index;
    plan.numbers = {{{"weapon", "blade", "magnitude", -1, "weapon.blade.magnitude"}, 10},
                    {{"fight", "duel", "rounds", -1, "fight.duel.rounds"}, 1}};
    plan.roster_at = [&](std::size_t i, const cpp_rational& value) {
        if (i == 1 && value < 1) throw roster_error("no fight of 0 rounds");
        roster r = base;
        if (i == 1)
            r.fights[static_cast<std::size_t>(fight_index)].rounds =
                static_cast<int>(numerator(value) / denominator(value));
        return r;
    };
    plan.same_to_the_game = [](std::size_t i, const cpp_rational& own, const cpp_rational& value) {
        return i == 0 && value < own;
    };
    plan.threads = 2;
    plan.fight_bytes = 300;
    const fight_sensitivity s = work_out_sensitivity(base, plan);
    ASSERT_EQ(s.rows.size(), 2u);
    std::map<std::string, std::string> notes;
    for (const sensitivity_row& row : s.rows) notes[row.number.path.text] = notes_text(row);
    EXPECT_EQ(notes["weapon.blade.magnitude"], "the game sees the value below as the roster's own");
    EXPECT_EQ(notes["fight.duel.rounds"],
              "no fight of 0 rounds; the fight 'duel' is too large to work out exactly: in round 2 "
              "at knight's turn it would hold at least 348 bytes of states (15 of 16 bytes, and "
              "the 9 of 12 bytes it works from), past its memory budget of 300 bytes (--memory); "
              "1 round would fit (it has 2): --set fight.duel.rounds=1, or --sample 100000 gives "
              "its odds sampled from 100,000 fights");
}

// --- The rules' edge cases ----------------------------------------------------

TEST(fight_rules, EdgeCases) {
    const roster& r = fight_roster();
    struct edge_case {
        const char* what;
        const char* fight;
        void (*check)(const fight_setup&, const fight_odds&, const fight_replay&);
    };
    const edge_case cases[] = {
        {"a fighter with no affordable move waits, drawing nothing", "pack",
         [](const fight_setup& s, const fight_odds&, const fight_replay& replay) {
             const int archer = fighter_named(s, "archer");
             EXPECT_GE(s.fighters[archer].move[0], 0);  // its 1 EP pays for one arrow
             EXPECT_EQ(s.fighters[archer].move[1], -1);
             const auto waits = std::find_if(
                 replay.turns.begin(), replay.turns.end(),
                 [&](const replayed_turn& t) { return t.round == 2 && t.attacker == archer; });
             ASSERT_NE(waits, replay.turns.end());
             EXPECT_EQ(waits->move, -1);
             // The next turn takes the fourth draw of a new game.
             EXPECT_EQ((waits + 1)->draw, 26500);
         }},
        {"a negative damage heals past the max HP", "mending",
         [](const fight_setup& s, const fight_odds& o, const fight_replay& replay) {
             const int dummy = fighter_named(s, "dummy");
             EXPECT_GT(o.fighters[dummy].hp_left.back().first, s.fighters[dummy].max_hp);
             EXPECT_LT(replay.turns[1].damage, 0);
             EXPECT_EQ(replay.turns[1].target_hp,
                       s.fighters[dummy].max_hp - replay.turns[1].damage);
         }},
        {"ties in speed: heroes first, then listed order", "pack",
         [](const fight_setup& s, const fight_odds&, const fight_replay&) {
             std::vector<std::string> turns;
             for (int f : s.turns) turns.push_back(s.fighters[f].name);
             EXPECT_EQ(turns, (std::vector<std::string>{"archer", "knight", "wolf", "twin"}));
             EXPECT_EQ(s.fighters[fighter_named(s, "knight")].speed,
                       s.fighters[fighter_named(s, "wolf")].speed);
         }},
        {"the fight ends mid-round, before the last side acts", "rat hunt",
         [](const fight_setup&, const fight_odds& o, const fight_replay& replay) {
             EXPECT_EQ(o.heroes_win_in[0].value, 1);
             EXPECT_EQ(o.mean_rounds.value, 1);
             EXPECT_EQ(replay.turns.size(), 1u);
             EXPECT_EQ(replay.winner, fight_winner::heroes);
             EXPECT_EQ(replay.round, 1);
         }},
        {"undecided after the last round", "shadow boxing",
         [](const fight_setup& s, const fight_odds& o, const fight_replay& replay) {
             EXPECT_EQ(o.undecided.value, 1);
             EXPECT_EQ(o.mean_rounds.value, s.rounds);
             EXPECT_EQ(replay.winner, fight_winner::undecided);
             EXPECT_EQ(replay.round, s.rounds);
             EXPECT_EQ(replay.turns.size(), 2u * s.rounds);
         }},
        {"a side of one against two", "pack",
         [](const fight_setup& s, const fight_odds& o, const fight_replay&) {
             EXPECT_EQ(s.heroes(), 2);
             EXPECT_EQ(o.heroes_win.value + o.foes_win.value + o.undecided.value, 1);
         }},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.what);
        const fight_setup s = set_up_fight(r, fight_of(r, c.fight));
        c.check(s, work_out_fight(s), replay_fight(s, 0));
    }
}

TEST(fight_rules, WeakestTargetIsTheLowestStandingHpTiesByListedOrder) {
    const roster& r = fight_roster();
    const fight_setup s = set_up_fight(r, fight_of(r, "pack"));
    const int archer = fighter_named(s, "archer"), knight = fighter_named(s, "knight");
    struct {
        std::vector<int> hp;  // knight, archer, wolf, twin
        int weakest, first;
    } const cases[] = {
        {{8, 6, 10, 10}, 2, 2}, {{8, 6, 10, 3}, 3, 2},  {{8, 6, 0, 9}, 3, 3},
        {{8, 6, 4, 4}, 2, 2},   {{8, 6, 12, 10}, 3, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_target(s, archer, c.hp.data()), c.weakest);
        EXPECT_EQ(choose_target(s, knight, c.hp.data()), c.first);
    }
    const std::vector<int> fallen{8, 6, 0, 0};
    EXPECT_EQ(choose_target(s, archer, fallen.data()), -1);
}

// --- A sample against the exact chances ----------------------------------------

TEST(sampled_fight, HoldsTheExactChanceInsideEach95PercentInterval) {
    const roster& r = fight_roster();
    const fight_setup s = set_up_fight(r, fight_of(r, "duel"));
    const fight_odds exact = work_out_fight(s);
    const fight_odds sampled = sample_fight(s, 20000, 4);
    EXPECT_EQ(sampled.sampled, 20000u);
    const std::pair<const estimate*, const estimate*> chances[] = {
        {&exact.heroes_win, &sampled.heroes_win},
        {&exact.foes_win, &sampled.foes_win},
        {&exact.undecided, &sampled.undecided},
        {&exact.fighters[0].falls, &sampled.fighters[0].falls},
        {&exact.mean_rounds, &sampled.mean_rounds},
    };
    for (const auto& [e, x] : chances) {
        EXPECT_LT(x->low, x->high);
        EXPECT_LE(x->low, static_cast<double>(e->value));
        EXPECT_GE(x->high, static_cast<double>(e->value));
    }
    // Each end state the sample met is one the fight reaches, its exact
    // chance inside the interval; the shares sum to 1.
    cpp_rational total = 0;
    for (const fight_end_state& x : sampled.survivors) {
        const auto e =
            std::find_if(exact.survivors.begin(), exact.survivors.end(),
                         [&](const fight_end_state& e) { return e.standing == x.standing; });
        ASSERT_NE(e, exact.survivors.end());
        EXPECT_EQ(e->outcome, x.outcome);
        EXPECT_LE(x.chance.low, static_cast<double>(e->chance.value));
        EXPECT_GE(x.chance.high, static_cast<double>(e->chance.value));
        total += x.chance.value;
    }
    EXPECT_EQ(total, 1);
    EXPECT_GE(sampled.survivors.size(), 2u);
    // The same fights whatever the threads.
    const fight_odds alone = sample_fight(s, 20000, 1);
    EXPECT_EQ(alone.heroes_win.value, sampled.heroes_win.value);
    EXPECT_EQ(alone.fighters[1].hp_left_mean.value, sampled.fighters[1].hp_left_mean.value);
}

// No two fights of a sample draw alike: their start states' first 32 draws
// differ, for an even number of fights (where states 2^31 apart once
// doubled every fight) and an odd one.
TEST(sampled_fight, NoTwoStartStatesDrawTheSameFirst32Rolls) {
    for (const std::uint64_t fights : {2ull, 1000ull, 1001ull, 100000ull}) {
        SCOPED_TRACE(fights);
        std::vector<std::array<std::uint16_t, 32>> seen;
        seen.reserve(static_cast<std::size_t>(fights));
        for (std::uint64_t i = 0; i < fights; ++i) {
            std::array<std::uint16_t, 32> draws{};
            std::uint32_t state = sample_start(i, fights);
            for (std::uint16_t& d : draws) {
                state = brannock::generator_next(state);
                d = static_cast<std::uint16_t>(brannock::generator_draw(state));
            }
            seen.push_back(draws);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    }
}

// A mean from too few fights, or from fights that all end alike, has no
// interval to give: it says so rather than a width of 0.
TEST(sampled_fight, SaysWhenAMeanCannotBeBounded) {
    const roster& r = fight_roster();
    const fight_setup s = set_up_fight(r, fight_of(r, "duel"));
    EXPECT_FALSE(sample_fight(s, 2, 1).mean_rounds.bounded);
    EXPECT_TRUE(sample_fight(s, 1000, 1).mean_rounds.bounded);
    // The statue's blows do no damage: every fight deals it the same 0.
    const fight_setup still = set_up_fight(r, fight_of(r, "shadow boxing"));
    const fight_odds o = sample_fight(still, 1000, 1);
    EXPECT_FALSE(o.fighters[fighter_named(still, "statue")].damage_dealt_mean.bounded);
}

#if TESTS_HOST_THE_PLUGIN
// --- The replay against the built plug-in ----------------------------------------
//
// A referee plays a roster's fight by the rules through the plug-in's
// exports alone: stat_maxhp, stat_maxep and stat_move for the fighters,
// move_use against each fighter's EP, weapon_damage and
// weapon_last_critical for each attack.

class plugin_fight : public plugin_test {
  protected:
    struct played {
        // One object for each turn, with just the fields that shown() keeps of the program's
        // replay, so the two can be compared directly.
        std::vector<nlohmann::json> turns;
        std::string winner;
        int round = 0;
    };

    // Registers the whole roster in its own order, so that index i in ids, bodies, weapons and
    // moves is the roster's index i. It then uses up the earlier draws and plays round by round
    // until a side has fallen or the rounds run out. HP, EP and damage stay in the engine's
    // numbers throughout, 1024 to a whole one.
    played play(const roster& r, const fight& f, int earlier_draws) {
        // The function every move is registered with. It does nothing but set a flag, which is how
        // the referee learns that move_use accepted a move.
        engine.define_function("act", [this] { acted_ = true; });
        std::vector<standin::engine_entity*> bodies;
        std::vector<var> ids;
        for (const tarnvale_balance::character& c : r.characters) {
            ids.push_back(character(c.record.base1, c.record.endurance, c.record.base3,
                                    c.record.speed, c.record.base5, c.record.base6));
            bodies.push_back(engine.make_entity(ids.back(), c.level.value));
        }
        std::vector<var> weapons, moves;
        for (const weapon& w : r.weapons)
            weapons.push_back(
                call("weapon_register", standin::arg(engine.make_string(w.name)), V(w.magnitude)));
        for (const move& m : r.moves) {
            const var id = call("move_register", standin::arg(engine.make_string(m.name)),
                                standin::arg(engine.make_string("act")), V(m.cost), V(m.type));
            call("move_set_magnitude", id, V(m.magnitude));
            call("move_set_mastery", id, V(m.mastery_min), V(m.mastery_max));
            moves.push_back(id);
        }
        // Each call takes one number from the plug-in's random sequence, so the fight starts at
        // the same draw as the program's replay after that many draws. The damage itself is thrown
        // away.
        for (int i = 0; i < earlier_draws; ++i)
            call("weapon_damage", standin::arg(bodies[0]), standin::arg(bodies[0]), 0, 0);

        struct fighter {
            int c;
            bool hero;
            var hp, ep, speed;
        };
        std::vector<fighter> side;
        for (int c : f.heroes) side.push_back({c, true, 0, 0, 0});
        for (int c : f.foes) side.push_back({c, false, 0, 0, 0});
        for (fighter& x : side) {
            const var level = r.characters[x.c].level.value;
            x.hp = call("stat_maxhp", ids[x.c], level);
            x.ep = call("stat_maxep", ids[x.c], level);
            x.speed = call("stat_move", ids[x.c]);
        }
        std::vector<int> order(side.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        if (f.order == fight_order::speed)
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return side[a].speed > side[b].speed; });
        played out;
        for (int round = 1; round <= f.rounds; ++round)
            for (int a : order) {
                fighter& at = side[a];
                if (at.hp <= 0) continue;
                const tarnvale_balance::character& c = r.characters[at.c];
                int used = -1;
                for (int m : c.moves) {
                    // Cleared before every attempt, otherwise an earlier success would make an
                    // unaffordable move look used. The moves are tried in listed order, and the EP
                    // that move_use returns is kept each time.
                    acted_ = false;
                    at.ep = call("move_use", at.ep, moves[m]);
                    if (acted_) {
                        used = m;
                        break;
                    }
                }
                if (used < 0) {
                    // A wait is recorded with no target, damage or critical, and no weapon_damage
                    // call is made, so it takes no draw and the later turns keep theirs.
                    out.turns.push_back(
                        {{"round", round}, {"attacker", c.name}, {"move", "waits"}});
                    continue;
                }
                int t = -1;
                for (std::size_t g = 0; g < side.size(); ++g)
                    if (side[g].hero != at.hero && side[g].hp > 0 &&
                        (t < 0 || (c.target == target_rule::weakest && side[g].hp < side[t].hp)))
                        t = static_cast<int>(g);
                // The target's body goes before the attacker's. Swapping them would work the
                // damage out from the wrong fighter's stats.
                const var damage =
                    call("weapon_damage", standin::arg(bodies[side[t].c]),
                         standin::arg(bodies[at.c]), moves[used], weapons[c.weapons[0]]);
                // This reports on the latest weapon_damage call, so it has to be read before the
                // next attack.
                const bool critical = call("weapon_last_critical") != 0;
                // Still in 1024ths: 3 HP is 3072, and a damage of 5 whole points, 5120, leaves 0
                // and not -2048. Only the recorded turn divides by 1024, to match the whole
                // numbers of the program's output.
                side[t].hp = std::max(0, side[t].hp - damage);
                out.turns.push_back({{"round", round},
                                     {"attacker", c.name},
                                     {"move", r.moves[used].name},
                                     {"target", r.characters[side[t].c].name},
                                     {"damage", damage / 1024},
                                     {"critical", critical},
                                     {"target_hp", side[t].hp / 1024}});
                bool standing = false;
                for (const fighter& g : side)
                    standing = standing || (g.hero == side[t].hero && g.hp > 0);
                if (!standing) {
                    out.winner = at.hero ? "heroes" : "foes";
                    out.round = round;
                    return out;
                }
            }
        out.winner = "undecided";
        out.round = f.rounds;
        return out;
    }

    bool acted_ = false;
};

#endif

// The built program, in the test program's scratch folder, beside a copy of
// the fight roster.
finished_program balance(const std::vector<std::string>& words) {
    // Removed first: the Windows build's copy_file refuses to overwrite.
    fs::remove(scratch_folder() / "fight_roster.toml");
    fs::copy_file(data_folder() + "fight_roster.toml", scratch_folder() / "fight_roster.toml");
    // Each word quoted as the Windows runtime reads it back ("rat hunt",
    // "heroes_win ~ 50%"): the program sees the same words on every platform.
    std::vector<std::string> all{BALANCE_FILE};
    for (const std::string& word : words) all.push_back(command_word(word));
    return run_program(program_folder() + BALANCE_FILE, all, scratch_folder().string(), "");
}

#if TESTS_HOST_THE_PLUGIN
// The fields the game shows of a replayed turn.
nlohmann::json shown(const nlohmann::json& turn) {
    nlohmann::json seen;
    for (const char* key :
         {"round", "attacker", "move", "target", "damage", "critical", "target_hp"})
        if (!turn[key].is_null()) seen[key] = turn[key];
    return seen;
}

TEST_F(plugin_fight, PlaysEveryTurnAsTheReplaySaysInEitherOrder) {
    const roster& r = fight_roster();
    for (const auto& [name, draws] : std::vector<std::pair<std::string, int>>{
             {"pack", 0}, {"pack", 5}, {"duel", 2}, {"mending", 0}}) {
        SCOPED_TRACE(name + " after " + std::to_string(draws) + " draws");
        const finished_program p = balance({"fight_roster.toml", "--fights-only", "--fight", name,
                                            "--replay", std::to_string(draws), "--json"});
        ASSERT_EQ(p.exit_code, 0) << p.error;
        const nlohmann::json fight = nlohmann::json::parse(p.output)["fights"][0];
        // A fresh plug-in for each fight, as a new game.
        engine.unload_plugin();
        ASSERT_TRUE(engine.load_plugin(plugin_path())) << engine.error();
        const played game = play(r, fight_of(r, name), draws);
        ASSERT_EQ(game.turns.size(), fight["replay"].size());
        for (std::size_t i = 0; i < game.turns.size(); ++i)
            EXPECT_EQ(game.turns[i], shown(fight["replay"][i])) << "turn " << i + 1;
        EXPECT_EQ(game.winner, fight["replay_winner"]);
        EXPECT_EQ(game.round, fight["replay_round"]);
    }
}
#endif

// --- The roster's fights ---------------------------------------------------------------

const char* const two_fighters =
    "[[character]]\nname = \"a\"\nlevel = 1\nbase1 = 1\nendurance = 1\nbase3 = 1\nspeed = 1\n"
    "base5 = 1\nbase6 = 1\n"
    "[[character]]\nname = \"b\"\nlevel = 1\nbase1 = 1\nendurance = 1\nbase3 = 1\nspeed = 1\n"
    "base5 = 1\nbase6 = 1\ntarget = \"weakest\"\n"
    "[[weapon]]\nname = \"w\"\nmagnitude = 1\n[[move]]\nname = \"m\"\ntype = 0\nmagnitude = 1\n"
    "cost = 2.5\n";

// The first fight leaves out rounds and order and gets 20 and sides; the second gives both. The
// move's cost of 2.5 is cut down to 2, and the sides hold indices into the roster's characters,
// not names.
TEST(fight_roster, ReadsCostsTargetsAndFightsWithTheirDefaults) {
    const roster r = parse_roster(std::string(two_fighters) +
                                      "[[fight]]\nname = \"f\"\nheroes = [\"a\"]\nfoes = [\"b\"]\n"
                                      "[[fight]]\nname = \"g\"\nheroes = [\"b\"]\nfoes = [\"a\"]\n"
                                      "rounds = 100\norder = \"speed\"\n",
                                  "r.toml");
    EXPECT_EQ(r.moves[0].cost, 2);
    EXPECT_EQ(r.characters[0].target, target_rule::first);
    EXPECT_EQ(r.characters[1].target, target_rule::weakest);
    ASSERT_EQ(r.fights.size(), 2u);
    EXPECT_EQ(r.fights[0].heroes, std::vector<int>{0});
    EXPECT_EQ(r.fights[0].foes, std::vector<int>{1});
    EXPECT_EQ(r.fights[0].rounds, 20);
    EXPECT_EQ(r.fights[0].order, fight_order::sides);
    EXPECT_EQ(r.fights[1].rounds, 100);
    EXPECT_EQ(r.fights[1].order, fight_order::speed);
}

TEST(fight_roster, ErrorsNameFileLineColumnAndWhatWasExpected) {
    const std::string fight = "[[fight]]\nname = \"f\"\n";  // at line 28
    struct {
        const char* what;
        std::string text;
        const char* message;
    } const cases[] = {
        {"an unknown fighter", fight + "heroes = [\"a\"]\nfoes = [\"zed\"]\n",
         "r.toml:31:9: no character named 'zed' in the roster (characters: a, b)"},
        {"a fighter's name in another case", fight + "heroes = [\"A\"]\nfoes = [\"b\"]\n",
         "r.toml:30:11: no character named 'A' in the roster (characters: a, b); did you mean "
         "'a'?"},
        {"a character on both sides", fight + "heroes = [\"a\"]\nfoes = [\"b\", \"a\"]\n",
         "r.toml:31:14: 'a' stands on both sides of the fight: a character fights on one side "
         "only"},
        {"a character twice on a side", fight + "heroes = [\"a\", \"a\"]\nfoes = [\"b\"]\n",
         "r.toml:30:16: the character 'a' is named twice"},
        {"an empty side", fight + "heroes = []\nfoes = [\"b\"]\n",
         "r.toml:30:10: 'heroes' names no character: each side of a fight has at least one"},
        {"a missing side", fight + "heroes = [\"a\"]\n",
         "r.toml:28:1: missing 'foes': a fight lists its foes by character name"},
        {"no rounds", fight + "heroes = [\"a\"]\nfoes = [\"b\"]\nrounds = 0\n",
         "r.toml:32:10: 'rounds' must be a whole number from 1 to 100, found 0"},
        {"too many rounds", fight + "heroes = [\"a\"]\nfoes = [\"b\"]\nrounds = 101\n",
         "r.toml:32:10: 'rounds' must be a whole number from 1 to 100, found 101"},
        {"rounds with a point", fight + "heroes = [\"a\"]\nfoes = [\"b\"]\nrounds = 2.5\n",
         "r.toml:32:10: 'rounds' must be a whole number from 1 to 100, found a number with a "
         "point"},
        {"an unknown order", fight + "heroes = [\"a\"]\nfoes = [\"b\"]\norder = \"random\"\n",
         "r.toml:32:9: 'order' must be \"sides\" or \"speed\", found \"random\""},
        {"an unknown key", fight + "heroes = [\"a\"]\nfoes = [\"b\"]\nround = 3\n",
         "r.toml:32:1: unknown key 'round' in a fight: expected name, heroes, foes, rounds, "
         "order"},
        {"an unknown target rule",
         "[[character]]\nname = \"c\"\nlevel = 1\nbase1 = 1\nendurance = 1\nbase3 = 1\n"
         "speed = 1\nbase5 = 1\nbase6 = 1\ntarget = \"strongest\"\n",
         "r.toml:37:10: 'target' must be \"first\" or \"weakest\", found \"strongest\""},
        {"a second fight of a name",
         fight + "heroes = [\"a\"]\nfoes = [\"b\"]\n" + fight +
             "heroes = [\"a\"]\nfoes = [\"b\"]\n",
         "r.toml:33:8: a second fight named 'f': every name is given once"},
    };
    for (const auto& c : cases) {
        try {
            parse_roster(std::string(two_fighters) + c.text, "r.toml");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const roster_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

TEST(fight_roster, HoldsAtMostEightFighters) {
    std::string text;
    for (int i = 0; i < 9; ++i)
        text += "[[character]]\nname = \"c" + std::to_string(i) +
                "\"\nlevel = 1\nbase1 = 1\nendurance = 1\nbase3 = 1\nspeed = 1\nbase5 = 1\n"
                "base6 = 1\n";
    // The list of foes is left open on purpose: one call closes it after eight fighters, the other
    // adds a ninth first.
    const std::string fight =
        "[[fight]]\nname = \"brawl\"\nheroes = [\"c0\", \"c1\", \"c2\", "
        "\"c3\"]\nfoes = [\"c4\", \"c5\", \"c6\", \"c7\"";
    EXPECT_NO_THROW(parse_roster(text + fight + "]\n", "r.toml"));
    try {
        parse_roster(text + fight + ", \"c8\"]\n", "r.toml");
        ADD_FAILURE() << "no error";
    } catch (const roster_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "r.toml:82:1: the fight 'brawl' has 9 fighters: a fight holds at most 8");
    }
}

// --- The built program ---------------------------------------------------------------------

TEST(fight_program, PrintsTheGoldenFightOutputs) {
    const std::string roster = "fight_roster.toml";
    struct {
        std::vector<std::string> words;
        const char* golden;
    } const cases[] = {
        {{"--fights-only", "--replay"}, "fights.txt"},
        {{"--fights-only", "--fight", "duel", "--fight", "mending", "--json", "--replay", "3"},
         "fights.json"},
        // The exact fractions beside the percentages, only when asked for.
        {{"--fights-only", "--fight", "duel", "--fight", "pack", "--exact"}, "fights_exact.txt"},
        {{"--fights-only", "--fight", "duel", "--sample", "1000"}, "duel_sampled.txt"},
        {{"--fights-only", "--fight", "duel", "--sample", "1000", "--json"}, "duel_sampled.json"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{roster};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const finished_program p = balance(words);
        EXPECT_EQ(p.exit_code, 0) << c.golden << ": " << p.error;
        // The roster's healing salve and its twig of no force are meant, and
        // warned about all the same.
        EXPECT_EQ(p.error,
                  "fight_roster.toml:117:13: warning: the weapon 'salve' has magnitude -3: "
                  "below 0, it takes force away from every hit (and a hit left with less than "
                  "none heals whom it strikes)\n"
                  "fight_roster.toml:121:13: warning: the weapon 'twig' has magnitude 0: it adds "
                  "no force to a hit\n")
            << c.golden;
        expect_golden(c.golden, p.output);
    }
}

TEST(fight_program, MarksASampleAsSampledInTheTableAndTheJson) {
    const std::string roster = "fight_roster.toml";
    // This run keeps the rest of the report, as it lacks --fights-only, so the note on sampling is
    // looked for anywhere in the output.
    const finished_program table = balance({roster, "--fight", "duel", "--sample", "100"});
    EXPECT_NE(table.output.find("sampled: 100 fights"), std::string::npos) << table.output;
    const finished_program json =
        balance({roster, "--fights-only", "--fight", "duel", "--sample", "100", "--json"});
    const nlohmann::json fight = nlohmann::json::parse(json.output)["fights"][0];
    EXPECT_EQ(fight["sampled"], 100);
    // In a sample every chance is an object that carries the bounds of its interval, down to the
    // single entries of the HP list.
    EXPECT_TRUE(fight["heroes_win"].contains("low"));
    EXPECT_TRUE(fight["fighters"][0]["hp_left"][0]["chance"].contains("high"));
}

TEST(fight_program, ListsInFightsOnlyTheMatchupsTheFightsGive) {
    // Each attacker on the other side alone, with the moves its EP lets it
    // use in the fight's rounds (the knight's 1 EP pays for Cleave once,
    // then it jabs) and its first weapon, in the table's order.
    struct {
        std::vector<std::string> words;
        std::vector<std::string> matchups;
    } const cases[] = {
        {{"--fight", "duel"},
         {"knight wolf Cleave blade", "knight wolf Jab blade", "wolf knight Bite fang"}},
        {{"--fight", "duel", "--set", "fight.duel.rounds=1"},
         {"knight wolf Cleave blade", "wolf knight Bite fang"}},
        {{"--fight", "pack", "--attacker", "knight"},
         {"knight wolf Cleave blade", "knight wolf Jab blade", "knight twin Cleave blade",
          "knight twin Jab blade"}},
        {{"--fight", "pack", "--defender", "knight"},
         {"wolf knight Bite fang", "twin knight Bite fang"}},
        {{"--fight", "mending", "--fight", "rat hunt"},
         {"wolf rat Bite fang", "mender dummy Mend salve", "rat wolf Bite fang",
          "dummy mender Bite twig"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"fight_roster.toml", "--in-fights", "--json"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const finished_program p = balance(words);
        ASSERT_EQ(p.exit_code, 0) << p.error;
        std::vector<std::string> listed;
        const nlohmann::json document = nlohmann::json::parse(p.output);
        for (const auto& m : document["matchups"])
            listed.push_back(m["attacker"].get<std::string>() + " " +
                             m["defender"].get<std::string>() + " " + m["move"].get<std::string>() +
                             " " + m["weapon"].get<std::string>());
        EXPECT_EQ(listed, c.matchups) << testing::PrintToString(c.words);
    }
}

// The program on a roster of the scratch folder.
finished_program balance_on(const std::string& roster, const std::vector<std::string>& words) {
    std::vector<std::string> all{BALANCE_FILE, roster};
    for (const std::string& word : words) all.push_back(command_word(word));
    return run_program(program_folder() + BALANCE_FILE, all, scratch_folder().string(), "");
}

// --threads shares an exact fight's large steps over the cores: the demo
// fight, a generated 3-v-3 and a generated 4-v-4 (whose largest steps are
// large enough to be shared in pieces) give the same JSON to the byte on
// one thread and on many; and so does a sweep of the 3-v-3 over two
// values, whose fights side by side share the cores left.
TEST(fight_program, GivesTheSameBytesOnAnyNumberOfThreads) {
    for (const int side : {3, 4}) {
        const roster r = parse_roster(generated_fight(side, 6, 3), "generated.toml");
        EXPECT_GE(measure_fight(set_up_fight(r, r.fights.at(0))).most_states,
                  8 * exact_limits{}.piece_records);
    }
    fs::remove(scratch_folder() / "demo_roster.toml");
    fs::copy_file(data_folder() + "demo_roster.toml", scratch_folder() / "demo_roster.toml");
    write_file((scratch_folder() / "three_a_side.toml").string(), generated_fight(3, 6, 3));
    write_file((scratch_folder() / "four_a_side.toml").string(), generated_fight(4, 6, 3));
    const std::vector<std::string> runs[] = {
        {"demo_roster.toml", "--fights-only", "--json"},
        {"three_a_side.toml", "--fights-only", "--json"},
        {"four_a_side.toml", "--fights-only", "--json"},
        {"three_a_side.toml", "--fights-only", "--json", "--vary", "fight.generated.rounds=5..6"},
    };
    for (const std::vector<std::string>& words : runs) {
        SCOPED_TRACE(testing::PrintToString(words));
        std::vector<std::string> alone = words;
        alone.insert(alone.end(), {"--threads", "1"});
        const finished_program one = balance_on(alone.front(), {alone.begin() + 1, alone.end()});
        ASSERT_EQ(one.exit_code, 0) << one.error;
        EXPECT_NE(one.output.find("\"heroes_win\""), std::string::npos) << one.output;
        for (const char* threads : {"2", "3", "8", "15"}) {
            std::vector<std::string> shared = words;
            shared.insert(shared.end(), {"--threads", threads});
            const finished_program p =
                balance_on(shared.front(), {shared.begin() + 1, shared.end()});
            EXPECT_EQ(p.exit_code, 0) << p.error;
            EXPECT_EQ(p.error, one.error);
            EXPECT_TRUE(p.output == one.output) << "on " << threads << " threads";
        }
    }
}

TEST(sensitivity_program, GivesAtEveryStepTheOddsOfASetRunAtItsValue) {
    fs::remove(scratch_folder() / "demo_roster.toml");
    fs::copy_file(data_folder() + "demo_roster.toml", scratch_folder() / "demo_roster.toml");
    // Generated fights that are no foregone conclusion: the heroes win a
    // 1-v-1 93.84% of the time, and a 2-v-2 of 3 rounds 59.47%.
    write_file((scratch_folder() / "one_a_side.toml").string(), generated_fight(1, 20, 11));
    write_file((scratch_folder() / "two_a_side.toml").string(), generated_fight(2, 3, 6));
    for (const char* roster : {"demo_roster.toml", "one_a_side.toml", "two_a_side.toml"}) {
        SCOPED_TRACE(roster);
        const finished_program run = balance_on(roster, {"--sensitivity", "--json"});
        ASSERT_EQ(run.exit_code, 0) << run.error;
        const nlohmann::json document = nlohmann::json::parse(run.output);
        ASSERT_EQ(document["sensitivity"].size(), 1u);
        const nlohmann::json& s = document["sensitivity"][0];
        const std::string fight = s["fight"];
        const auto odds_of = [&](const std::vector<std::string>& sets) {
            std::vector<std::string> words{"--fights-only", "--fight", fight, "--json"};
            for (const std::string& set : sets) words.insert(words.end(), {"--set", set});
            const finished_program p = balance_on(roster, words);
            EXPECT_EQ(p.exit_code, 0) << p.error;
            const nlohmann::json f = nlohmann::json::parse(p.output)["fights"][0];
            return nlohmann::json{{"heroes_win", f["heroes_win"]},
                                  {"foes_win", f["foes_win"]},
                                  {"undecided", f["undecided"]}};
        };
        EXPECT_EQ(s["outcome"], odds_of({}));
        const auto chance = [](const nlohmann::json& c) {
            const std::string text = c;
            const std::size_t slash = text.find('/');
            return slash == std::string::npos ? cpp_rational(cpp_int(text))
                                              : cpp_rational(cpp_int(text.substr(0, slash)),
                                                             cpp_int(text.substr(slash + 1)));
        };
        const cpp_rational own = chance(s["outcome"]["heroes_win"]);
        cpp_rational last_swing = 1, largest_swing = 0;
        std::size_t steps = 0;
        for (const nlohmann::json& number : s["numbers"]) {
            SCOPED_TRACE(number.dump());
            cpp_rational low = own, high = own;
            for (const char* side : {"below", "above"}) {
                const nlohmann::json& step = number[side];
                if (step.is_null()) {
                    EXPECT_TRUE(number["note"].is_string()) << "a step not taken says why";
                    continue;
                }
                ++steps;
                const std::string path = number["path"];
                const std::string value = step["value"];
                nlohmann::json expected = odds_of({path + "=" + value});
                expected["value"] = value;
                EXPECT_EQ(step, expected);
                low = std::min(low, chance(step["heroes_win"]));
                high = std::max(high, chance(step["heroes_win"]));
            }
            EXPECT_LE(high - low, last_swing) << "ranked by the heroes' chance's move";
            if (steps <= 2) largest_swing = high - low;
            last_swing = high - low;
        }
        EXPECT_GE(steps, 40u);
        EXPECT_GT(largest_swing, 0) << "some number moves the fight";
    }
}

TEST(sensitivity_program, DrawsATornadoBarForEveryStepOfEveryNumber) {
    fs::remove(scratch_folder() / "demo_roster.toml");
    fs::copy_file(data_folder() + "demo_roster.toml", scratch_folder() / "demo_roster.toml");
    const std::string page = (scratch_folder() / "sensitivity.html").string();
    const finished_program run =
        balance_on("demo_roster.toml", {"--sensitivity", "--json", "--report", page});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    const std::string html = read_file(page);
    const nlohmann::json document = nlohmann::json::parse(run.output);
    std::size_t at = 0;
    for (const nlohmann::json& number : document["sensitivity"][0]["numbers"])
        for (const char* side : {"below", "above"}) {
            const nlohmann::json& step = number[side];
            if (step.is_null()) continue;
            // Top to bottom in the ranking's order, each bar titled with its
            // step's chance.
            const std::string title = tarnvale::markup_text(
                number["path"].get<std::string>() + " at " + step["value"].get<std::string>() +
                " (" + side + "): heroes win ");
            const std::size_t found = html.find(title, at);
            ASSERT_NE(found, std::string::npos) << title;
            at = found;
        }
    EXPECT_NE(html.find("as it is: 71.62%"), std::string::npos);
}

// Past the exact limit (of 768M, which a 64-bit build's default budget
// passes) every value is sampled from the same start states: each step's
// estimate is the one a --set run sampled as many times gives.
TEST(sensitivity_program, SamplesAFightPastTheExactLimitAtEveryValueAlike) {
    fs::remove(scratch_folder() / "four_a_side.toml");
    fs::copy_file(data_folder() + "four_a_side.toml", scratch_folder() / "four_a_side.toml");
    const finished_program run =
        balance_on("four_a_side.toml", {"--sensitivity", "--json", "--memory", "768M"});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    const nlohmann::json s = nlohmann::json::parse(run.output)["sensitivity"][0];
    EXPECT_EQ(s["sampled"], fallback_sample);
    EXPECT_TRUE(s["exact_refused"].is_string());
    const std::string fights = std::to_string(fallback_sample);
    for (std::size_t n = 0; n < 3; ++n) {
        const nlohmann::json& number = s["numbers"][n];
        const nlohmann::json& step = number["above"];
        ASSERT_TRUE(step.is_object()) << number.dump();
        const finished_program set = balance_on(
            "four_a_side.toml",
            {"--fights-only", "--json", "--sample", fights, "--set",
             number["path"].get<std::string>() + "=" + step["value"].get<std::string>()});
        const nlohmann::json f = nlohmann::json::parse(set.output)["fights"][0];
        EXPECT_EQ(step["heroes_win"], f["heroes_win"]) << number.dump();
        EXPECT_EQ(step["foes_win"], f["foes_win"]) << number.dump();
    }
    const finished_program exact =
        balance_on("four_a_side.toml", {"--sensitivity", "--exact", "--memory", "768M"});
    EXPECT_EQ(exact.exit_code, 2);
    EXPECT_NE(exact.error.find("is too large to work out exactly"), std::string::npos);
}

TEST(sensitivity_program, FindsTowardATargetTheValueASetRunConfirms) {
    fs::remove(scratch_folder() / "demo_roster.toml");
    fs::copy_file(data_folder() + "demo_roster.toml", scratch_folder() / "demo_roster.toml");
    const finished_program run =
        balance_on("demo_roster.toml", {"--sensitivity", "--toward", "heroes_win ~ 50%", "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    const nlohmann::json document = nlohmann::json::parse(run.output);
    std::map<std::string, nlohmann::json> by_path;
    for (const nlohmann::json& number : document["sensitivity"][0]["numbers"]) {
        const nlohmann::json& t = number["toward"];
        ASSERT_TRUE(t.is_object()) << number.dump();
        by_path[number["path"]] = t;
    }
    // The troll's club moves the heroes' chance one way over its range: the
    // value nearest 50% crosses it. The longsword cannot bring it down to
    // 50%: the closest lies at its range's end, a magnitude of 1 (0 and below
    // are no weapon's), as does Slash's lowest mastery, at 0.
    struct {
        const char* path;
        const char* value;
        bool reached;
        const char* searched_from;
    } const cases[] = {
        {"weapon.\"troll club\".magnitude", "13", true, nullptr},
        {"weapon.longsword.magnitude", "1", false, "1"},
        // A mastery below 0 is warned of, and so past the range's end.
        {"move.Slash.mastery.min", "0", false, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const nlohmann::json& t = by_path.at(c.path);
        EXPECT_EQ(t["value"], c.value);
        EXPECT_EQ(t["reached"], c.reached);
        if (c.searched_from) {
            EXPECT_EQ(t["searched"][0], c.searched_from);
        }
        const finished_program set =
            balance_on("demo_roster.toml",
                       {"--fights-only", "--json", "--set", std::string(c.path) + "=" + c.value});
        const nlohmann::json f = nlohmann::json::parse(set.output)["fights"][0];
        EXPECT_EQ(t["heroes_win"], f["heroes_win"]);
        EXPECT_EQ(t["foes_win"], f["foes_win"]);
        EXPECT_EQ(t["undecided"], f["undecided"]);
    }
    // In --want, ~ asks for the value closest to the target.
    const finished_program want = balance_on(
        "demo_roster.toml", {"--fights-only", "--vary", "weapon.\"troll club\".magnitude=1..20",
                             "--want", "heroes_win ~ 50%"});
    EXPECT_NE(want.output.find("the closest is 13, where heroes_win is 50.31%"), std::string::npos)
        << want.output;
    // A target is one comparison of a fight's number, read as --want reads
    // a goal.
    struct {
        const char* target;
        const char* message;
    } const wrong[] = {
        {"heroes_win ~", "expected a number after ~"},
        {"heroes_win ~~ 50%", "expected a number after ~"},
        {"mean ~ 40", "a target is one comparison of a fight's number"},
        {"heroes_win ~ 50% and foes_win ~ 10%", "a target is one comparison of a fight's number"},
        {"heroes_win ~ 150%", "a chance lies from 0% to 100%"},
    };
    for (const auto& w : wrong) {
        const finished_program p =
            balance_on("demo_roster.toml", {"--sensitivity", "--toward", w.target});
        EXPECT_EQ(p.exit_code, 2) << w.target;
        EXPECT_NE(p.error.find(w.message), std::string::npos) << w.target << ": " << p.error;
    }
}

// Where the fight does not move one way over a number, the search still
// finds the closest value: the shared move's cost (range 0 to 36) raises
// and lowers the foe's chance in turn, and the value found is the one a
// sweep over the whole range gives (the closest, then the nearest the
// roster's own, then the lower), proven so. A number of a range too large
// to weigh whole says that its value is the closest found.
TEST(sensitivity_program, FindsTheClosestValueOverARangeTheFightDoesNotMoveOneWay) {
    fs::remove(scratch_folder() / "shared_cost.toml");
    fs::copy_file(data_folder() + "shared_cost.toml", scratch_folder() / "shared_cost.toml");
    const cpp_rational target(78, 100);
    const finished_program run = balance_on(
        "shared_cost.toml", {"--sensitivity", "--toward", "foes_win ~ 78%", "--json", "--all"});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    const nlohmann::json document = nlohmann::json::parse(run.output);
    std::map<std::string, nlohmann::json> by_path;
    for (const nlohmann::json& number : document["sensitivity"][0]["numbers"])
        by_path[number["path"]] = number["toward"];
    const nlohmann::json& cost = by_path.at("move.Strike.cost");
    // The range's ends: a cost below 0 and one the warden cannot pay are
    // warned of.
    EXPECT_EQ(cost["range"], nlohmann::json::array({"0", "36"}));
    for (const char* past : {"-1", "37"}) {
        const finished_program p = balance_on(
            "shared_cost.toml",
            {"--fights-only", "--strict", "--set", std::string("move.Strike.cost=") + past});
        EXPECT_EQ(p.exit_code, 2) << past;
    }
    const finished_program sweep = balance_on(
        "shared_cost.toml", {"--fights-only", "--json", "--vary", "move.Strike.cost=0..36"});
    ASSERT_EQ(sweep.exit_code, 0) << sweep.error;
    std::vector<cpp_rational> foes;
    const nlohmann::json swept = nlohmann::json::parse(sweep.output);
    for (const nlohmann::json& row : swept["sweep"])
        foes.push_back(cpp_rational(row["fights"][0]["foes_win"].get<std::string>()));
    ASSERT_EQ(foes.size(), 37u);
    bool rises_and_falls = false;
    for (std::size_t a = 0; a < foes.size(); ++a)
        for (std::size_t b = a + 1; b < foes.size(); ++b)
            for (std::size_t c = b + 1; c < foes.size(); ++c)
                rises_and_falls = rises_and_falls || (foes[b] > foes[a] && foes[b] > foes[c]);
    EXPECT_TRUE(rises_and_falls) << "the fixture's fight moves both ways over the cost";
    const int own = 4;
    const auto shortfall = [&](int v) {
        const cpp_rational d = foes[static_cast<std::size_t>(v)] - target;
        return d < 0 ? cpp_rational(-d) : d;
    };
    int best = own;
    for (int v = 0; v <= 36; ++v) {
        const auto key = [&](int x) { return std::tuple(shortfall(x), std::abs(x - own), x); };
        if (key(v) < key(best)) best = v;
    }
    EXPECT_EQ(cost["value"], std::to_string(best));
    EXPECT_EQ(cpp_rational(cost["foes_win"].get<std::string>()),
              foes[static_cast<std::size_t>(best)]);
    EXPECT_EQ(cost["proven"], true);
    EXPECT_EQ(cost["tried"], 37);
    EXPECT_EQ(cost["reached"], true);

    const nlohmann::json& magnitude = by_path.at("weapon.spear.magnitude");
    EXPECT_EQ(magnitude["proven"], false);
    EXPECT_EQ(magnitude["range"], nlohmann::json::array({"1", "2097151"}));
    const finished_program text =
        balance_on("shared_cost.toml", {"--sensitivity", "--toward", "foes_win ~ 78%", "--all"});
    EXPECT_NE(text.output.find("change move.Strike.cost 4 -> " + std::to_string(best) +
                               ": foes win 80.87%\n"),
              std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("keep weapon.spear.magnitude 1: foes win 36.56% (cannot reach it: "
                               "the closest of " +
                               magnitude["tried"].dump() +
                               " values tried from 1 to 2097151, not every value weighed)\n"),
              std::string::npos)
        << text.output;
}

// The four-a-side fight passes the exact limit of 768M in its second round
// (a 64-bit build's default budget holds it, so each run here asks for
// 768M): a run samples it at once, saying so in every output, and --exact
// insists on exact odds, failing as a fight past the limit always did.
TEST(fight_program, SamplesAFightPastTheExactLimitUnlessExactIsAskedFor) {
    fs::remove(scratch_folder() / "four_a_side.toml");
    fs::copy_file(data_folder() + "four_a_side.toml", scratch_folder() / "four_a_side.toml");
    const std::string limit_message =
        "the fight 'generated' is too large to work out exactly: in round 2 at fighter2's turn "
        "it would reach at least 4194412 distinct states";
    const finished_program table =
        balance_on("four_a_side.toml", {"--fights-only", "--memory", "768M"});
    EXPECT_EQ(table.exit_code, 0) << table.error;
    EXPECT_NE(table.output.find("sampled: " + std::to_string(fallback_sample) + " fights"),
              std::string::npos)
        << table.output;
    EXPECT_NE(table.output.find("sampled for want of exact odds (--exact insists on them): " +
                                limit_message),
              std::string::npos)
        << table.output;
    const finished_program json =
        balance_on("four_a_side.toml", {"--fights-only", "--json", "--memory", "768M"});
    const nlohmann::json fight = nlohmann::json::parse(json.output)["fights"][0];
    EXPECT_EQ(fight["sampled"], fallback_sample);
    EXPECT_EQ(fight["exact_refused"].get<std::string>().substr(0, limit_message.size()),
              limit_message);
    EXPECT_TRUE(fight["heroes_win"].contains("low"));
    const finished_program report =
        balance_on("four_a_side.toml", {"--fights-only", "--memory", "768M", "--report",
                                        (scratch_folder() / "four_a_side.html").string()});
    EXPECT_EQ(report.exit_code, 0) << report.error;
    EXPECT_NE(read_file((scratch_folder() / "four_a_side.html").string())
                  .find("for want of exact odds: " + limit_message),
              std::string::npos);
    const finished_program exact =
        balance_on("four_a_side.toml", {"--fights-only", "--exact", "--memory", "768M"});
    EXPECT_EQ(exact.exit_code, 2);
    EXPECT_EQ(exact.output, "");
    EXPECT_EQ(exact.error.substr(0, 18 + limit_message.size()),
              "tarnvale-balance: " + limit_message);
}

TEST(fight_program, ReportLinksEachFightToTheMatchupsItGives) {
    const std::string page = (scratch_folder() / "duel.html").string();
    const finished_program p = balance({"fight_roster.toml", "--fight", "duel", "--report", page});
    ASSERT_EQ(p.exit_code, 0) << p.error;
    const std::string html = read_file(page);
    const std::string lead = "<p class=\"facts\">The fight's matchups: ";
    const std::size_t at = html.find(lead);
    ASSERT_NE(at, std::string::npos);
    const std::string links = html.substr(at, html.find("</p>", at) - at);
    // The duel's three, each linked to its section of the page, and no other.
    std::vector<std::string> titles;
    for (std::size_t a = links.find("<a href=\"#"); a != std::string::npos;
         a = links.find("<a href=\"#", a + 1)) {
        const std::size_t id = a + 10, end = links.find('"', id);
        const std::string anchor = links.substr(id, end - id);
        const std::size_t title = links.find('>', end) + 1;
        titles.push_back(links.substr(title, links.find("</a>", title) - title));
        const std::size_t section = html.find("<section class=\"matchup\" id=\"" + anchor + "\">");
        ASSERT_NE(section, std::string::npos) << anchor;
        EXPECT_EQ(html.compare(html.find("<h3>", section) + 4, titles.back().size(), titles.back()),
                  0);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "knight (1) \xE2\x86\x92 wolf (1) \xC2\xB7 Cleave \xC2\xB7 blade",
                          "knight (1) \xE2\x86\x92 wolf (1) \xC2\xB7 Jab \xC2\xB7 blade",
                          "wolf (1) \xE2\x86\x92 knight (1) \xC2\xB7 Bite \xC2\xB7 fang"}));
}

TEST(fight_program, FailsWithAMessageOnABadFightCommand) {
    write_file((scratch_folder() / "no_fights.toml").string(),
               "[[character]]\nname = \"c\"\nlevel = 1\nbase1 = 1\n"
               "endurance = 1\nbase3 = 1\nspeed = 1\nbase5 = 1\nbase6 = 1\n");
    struct {
        std::vector<std::string> words;
        const char* message;  // the start of standard error
    } const cases[] = {
        {{"fight_roster.toml", "--fight", "brawl", "--fights-only"},
         "tarnvale-balance: no fight named 'brawl' in the roster (fights: duel, pack, rat hunt, "
         "mending, shadow boxing)\n"},
        {{"no_fights.toml", "--fights-only"},
         "tarnvale-balance: the roster has no fight ([[fight]] tables)\n"},
        {{"fight_roster.toml", "--fights-only", "--sample", "1"},
         "--sample 1: expected a whole number from 2 to 10000000\n"},
        {{"fight_roster.toml", "--in-fights", "--fight", "duel", "--attacker", "rat"},
         "tarnvale-balance: no matchup fits: the fights give none that these filters let "
         "through\n"},
        {{"no_fights.toml", "--in-fights"},
         "tarnvale-balance: the roster has no fight ([[fight]] tables)\n"},
        {{"fight_roster.toml", "--sensitivity", "--sample", "100"},
         "tarnvale-balance: --sensitivity excludes --sample\n"},
        {{"fight_roster.toml", "--in-fights", "--fights-only"},
         "tarnvale-balance: --in-fights excludes --fights-only\n"},
        {{"fight_roster.toml", "--fights-only", "--sample", "10000001"},
         "--sample 10000001: expected a whole number from 2 to 10000000\n"},
    };
    for (const auto& c : cases) {
        const finished_program p = balance(c.words);
        EXPECT_NE(p.exit_code, 0) << c.message;
        EXPECT_EQ(p.output, "") << c.message;
        std::string error = p.error;
        std::erase(error, '\r');
        EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message);
    }
}

TEST(fight_setup, RefusesAFighterThatCannotStartOrCannotAttack) {
    // 'unarmed' leaves out its moves and still has one, so a missing list does not mean none; the
    // pacifist has to give an empty list to be without moves.
    const std::string fighters =
        "[[character]]\nname = \"a\"\nlevel = 1\nbase1 = 1\nendurance = 1\nbase3 = 1\n"
        "speed = 1\nbase5 = 1\nbase6 = 1\n"
        "[[character]]\nname = \"unarmed\"\nlevel = 1\nbase1 = 1\nendurance = 1\nbase3 = 1\n"
        "speed = 1\nbase5 = 1\nbase6 = 1\nweapons = []\n"
        "[[character]]\nname = \"wraith\"\nlevel = 1\nbase1 = -50\nendurance = 1\nbase3 = 1\n"
        "speed = 1\nbase5 = 1\nbase6 = 1\n"
        "[[character]]\nname = \"pacifist\"\nlevel = 1\nbase1 = 1\nendurance = 1\nbase3 = 1\n"
        "speed = 1\nbase5 = 1\nbase6 = 1\nmoves = []\nweapons = []\n"
        "[[weapon]]\nname = \"w\"\nmagnitude = 1\n[[move]]\nname = \"m\"\ntype = 0\n"
        "magnitude = 1\n";
    struct {
        const char* foe;
        const char* message;  // "": the fight is set up
    } const cases[] = {
        {"unarmed", "the fight 'f': 'unarmed' has a move but no weapon to attack with"},
        {"wraith",
         "the fight 'f': 'wraith' starts with -3 HP at its level: every fighter starts "
         "standing"},
        {"pacifist", ""},  // no move, so no weapon needed: it waits every turn
    };
    for (const auto& c : cases) {
        // The roster is read without complaint in all three cases: whether a fighter can start and
        // attack is only settled when the fight is set up.
        const roster r = parse_roster(fighters +
                                          "[[fight]]\nname = \"f\"\nheroes = [\"a\"]\n"
                                          "foes = [\"" +
                                          c.foe + "\"]\n",
                                      "r.toml");
        try {
            const fight_setup s = set_up_fight(r, r.fights[0]);
            // Reached only when the set-up succeeds, so a case that expects a message fails here
            // for lack of an error.
            EXPECT_EQ(std::string(c.message), "") << c.foe;
            // The foe is fighter 1, after the single hero. The fight gives no rounds and gets the
            // default of 20, hence twenty waits.
            EXPECT_EQ(s.fighters[1].move, std::vector<int>(20, -1));
        } catch (const fight_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.foe;
        }
    }
}

}  // namespace
}  // namespace tarnvale_test
