/*
 * Shows worked-out fights as tables for the terminal and as JSON, and offers the short texts of
 * chances, means and line-ups that other output, such as the diff's, builds on. For each view
 * write_fights prints the odds and then the replay if there is one, and fights_json builds its
 * objects from the same views. An estimate has an exact value, and when it was sampled also an
 * interval in doubles, which passes through bound before it is printed. Fighters, their odds and
 * the standing flags of an end state are matched by position, so they must keep the same order.
 */
#include "show/fight_output.h"

#include <cmath>
#include <string>

#include "compute/table_index.h"
#include "show/matchup_output.h"
#include "show/number_text.h"

namespace tarnvale_balance {

using nlohmann::ordered_json;

const char* winner_name(fight_winner w) {
    switch (w) {
        case fight_winner::heroes:
            return "heroes";
        case fight_winner::foes:
            return "foes";
        default:
            return "undecided";
    }
}

namespace {

// --- Text ----------------------------------------------------------------------------

// A sample's bound, rounded to a billionth: the same digits on every system,
// as both round every double operation the same way.
cpp_rational bound(double x) {
    // For example 0.1234567894 becomes 123456789/1000000000. The scaled value must fit a long
    // long, and an infinite or undefined x has no meaningful result, so callers that may have an
    // interval without bounds test for that first.
    return cpp_rational(cpp_int(std::llround(x * 1e9)), cpp_int(1000000000));
}

std::string percent_bound(double x) {
    return percent_text(bound(x));
}

const char* const sampled_lead = "  sampled, 95%: ";
// Short names for the column alignments of the tables below.
constexpr alignment words = alignment::left, numbers = alignment::right;

// A chance as the table shows it: percent (with as many decimals as tell it
// from 0% and 100%), and the exact fraction beside it when asked for; or
// percent and the sample's interval.
std::string chance_text(const estimate& e, bool sampled, bool exact) {
    // A sample has no exact chance to show, so the exact flag makes no difference here.
    if (sampled)
        return percent_text(e.value) + sampled_lead + percent_bound(e.low) + " to " +
               percent_bound(e.high);
    // At 0 and 1 the percentage already says everything, so the fraction is left out even when
    // exact values are asked for.
    const std::string percent = percent_text(e.value);
    return !exact || e.value == 0 || e.value == 1 ? percent
                                                  : percent + "  " + fraction_text(e.value);
}

// What a sampled mean's interval says when the sample cannot bound it.
const char* const unbounded = "cannot tell from so few fights, or from fights all alike";

// The mean rounds' line: a sample's interval after the words the chances'
// lines have.
std::string rounds_text(const estimate& e, bool sampled) {
    // A mean is shown without its fraction even in exact output. For a sample, bounded must be
    // tested before the bounds are read, as they are meaningless without it.
    if (!sampled) return decimal_text(e.value, 2);
    if (!e.bounded) return decimal_text(e.value, 2) + sampled_lead + unbounded;
    return decimal_text(e.value, 2) + sampled_lead + decimal_text(bound(e.low), 2) + " to " +
           decimal_text(bound(e.high), 2);
}

}  // namespace

// Gives callers outside this file the same rounding of a sample's bounds, so that their digits
// agree with those shown here.
cpp_rational sample_bound(double x) {
    return bound(x);
}

// The fighters of the side are counted first so that the loop can tell the last one. With three,
// left falls to 2, 1 and 0, and the separators become none, ", " and " and ": "a, b and c". A side
// without fighters gives an empty text.
std::string sides_text(const roster& r, const fight_setup& s, bool heroes) {
    std::string names;
    int left = 0;
    for (const fight_fighter& f : s.fighters) left += f.hero == heroes;
    for (const fight_fighter& f : s.fighters) {
        if (f.hero != heroes) continue;
        --left;
        if (!names.empty()) names += left == 0 ? " and " : ", ";
        names += level_name(entry(r.characters, f.character));
    }
    return names;
}

// The shorter form, for table cells and the lines of a diff, where the interval stands in
// parentheses. An exact chance gives the plain percentage.
std::string fight_percent_text(const estimate& e, bool sampled) {
    if (!sampled) return percent_text(e.value);
    return percent_text(e.value) + " (95%: " + percent_bound(e.low) + " to " +
           percent_bound(e.high) + ")";
}

// Has three forms: the mean alone when exact, the mean with a note when the sample gives no
// interval, and the mean with its interval.
std::string fight_mean_text(const estimate& e, bool sampled) {
    const std::string mean = decimal_text(e.value, 2);
    if (!sampled) return mean;
    if (!e.bounded) return mean + " (95%: cannot tell)";
    return mean + " (" + decimal_text(bound(e.low), 2) + " to " + decimal_text(bound(e.high), 2) +
           ")";
}

// The shares it lists are running totals: "3 40%/10%" says that by the end of round 3 the heroes
// have won 40% of the fights and the foes 10%, not that they did so in that round.
std::string ends_by_round_text(const fight_odds& o) {
    const std::size_t rounds = o.heroes_win_in.size();
    cpp_rational ended = 0;
    for (std::size_t r = 0; r < rounds; ++r)
        ended += o.heroes_win_in[r].value + o.foes_win_in[r].value;
    // Nothing ended, so every fight is undecided and there is no first round to begin the list
    // with.
    if (ended == 0) return "none before the last round is over";
    // The rounds from the first that ends a fight to the one after which
    // less than 0.1% of fights end: the rest is said as one share.
    const cpp_rational almost_all = ended - cpp_rational(1, 1000);
    std::string text;
    cpp_rational heroes = 0, foes = 0;
    std::size_t r = 0;
    bool first = true;
    // Let rounds 1 to 4 end 0, 0.5, 0.3995 and 0.0005 of the fights. In all 0.9 end, so the limit
    // is 0.899: round 1 is skipped, round 2 brings 0.5 and round 3 brings 0.8995, which stops the
    // loop with r at 3. The first flag keeps the loop going until one round has been shown, which
    // matters when fewer than 0.1% of fights end at all and the limit is below zero.
    for (; r < rounds && heroes + foes < ended && (first || heroes + foes < almost_all); ++r) {
        heroes += o.heroes_win_in[r].value;
        foes += o.foes_win_in[r].value;
        if (heroes + foes == 0) continue;
        text += std::string(first ? "" : ", ") + std::to_string(r + 1) + " " +
                percent_text(heroes) + "/" + percent_text(foes);
        first = false;
    }
    text += " (heroes/foes won)";
    // Here r is the index of the first round not listed, so its number is r + 1. In the example
    // that is 4, the last round, and the text says "round 4 adds" with the remaining 0.0005; with
    // more rounds left it names the range.
    if (heroes + foes < ended)
        text += (r + 1 == rounds ? "; round " + std::to_string(rounds) + " adds "
                                 : "; rounds " + std::to_string(r + 1) + " to " +
                                       std::to_string(rounds) + " add ") +
                percent_text(ended - heroes - foes);
    return text;
}

std::string end_state_text(const fight_setup& s, const fight_end_state& e) {
    // The losers are all down: what tells one end from another is who of
    // the winners fell (of everyone, when undecided).
    std::vector<std::string> down;
    for (std::size_t f = 0; f < s.fighters.size(); ++f) {
        // In an undecided fight everyone counts here; otherwise only the side that won. The
        // losers' falls are left out, as they are the same in each such end.
        const bool winner = e.outcome == fight_winner::undecided ||
                            s.fighters[f].hero == (e.outcome == fight_winner::heroes);
        if (winner && !e.standing[f]) down.push_back(s.fighters[f].name);
    }
    std::string text = e.outcome == fight_winner::undecided
                           ? "undecided"
                           : winner_name(e.outcome) + std::string(" win");
    if (down.empty()) return text + ", all standing";
    text += ", ";
    // Joins the names as sides_text does, so one fallen winner reads "heroes win, aldric down" and
    // two are linked by "and".
    for (std::size_t i = 0; i < down.size(); ++i) {
        if (i > 0) text += i + 1 == down.size() ? " and " : ", ";
        text += down[i];
    }
    return text + " down";
}

namespace {

void write_odds(std::ostream& out, const roster& r, const fight_view& v, bool exact) {
    const fight_setup& s = v.setup;
    const fight_odds& o = v.odds;
    // The number of sampled fights doubles as the flag: zero means that the odds are exact.
    const bool sampled = o.sampled > 0;
    out << "\nfight \"" << s.name << "\": " << sides_text(r, s, true) << " against "
        << sides_text(r, s, false) << "; " << s.rounds << (s.rounds == 1 ? " round" : " rounds")
        << ", " << (s.order == fight_order::speed ? "by speed" : "heroes first") << '\n';
    if (sampled)
        out << "sampled: " << o.sampled
            << " fights of the game's generator from states spread evenly over its distinct "
               "sequences; "
               "estimates with 95% intervals (Wilson)\n";
    if (!v.exact_refused.empty())
        out << "sampled for want of exact odds (--exact insists on them): " << v.exact_refused
            << '\n';
    write_rows(out,
               {{"heroes win", chance_text(o.heroes_win, sampled, exact)},
                {"foes win", chance_text(o.foes_win, sampled, exact)},
                {"undecided", chance_text(o.undecided, sampled, exact)},
                {"mean rounds", rounds_text(o.mean_rounds, sampled)}},
               std::vector<alignment>(2, words));
    out << "ended by round: " << ends_by_round_text(o) << '\n';
    // The first row holds the headings, and each row below must have its cells in the same order,
    // as must the alignments passed to write_rows.
    std::vector<std::vector<std::string>> rows{{"fighter", "side", "max HP", "max EP",
                                                sampled ? "falls (sampled)" : "falls",
                                                "mean HP left", "mean damage dealt"}};
    for (std::size_t f = 0; f < s.fighters.size(); ++f) {
        const fight_fighter& fighter = s.fighters[f];
        const fighter_odds& fo = o.fighters[f];
        rows.push_back({level_name(entry(r.characters, fighter.character)),
                        fighter.hero ? "heroes" : "foes", std::to_string(fighter.max_hp),
                        std::to_string(fighter.max_ep), fight_percent_text(fo.falls, sampled),
                        fight_mean_text(fo.hp_left_mean, sampled),
                        fight_mean_text(fo.damage_dealt_mean, sampled)});
    }
    write_rows(out, rows,
               std::vector<alignment>{words, words, numbers, numbers, numbers, numbers, numbers});
    std::vector<std::vector<std::string>> ends{
        {"left standing", sampled ? "chance (sampled)" : "chance"}};
    // One row for each end state that the odds hold, in their order; nothing is sorted or merged
    // here.
    for (const fight_end_state& e : o.survivors)
        ends.push_back({end_state_text(s, e), chance_text(e.chance, sampled, exact)});
    write_rows(out, ends, std::vector<alignment>(2, words));
}

// A negative move means that the fighter waits, and it must not be used as an index into the
// roster's moves.
std::string move_name(const roster& r, const replayed_turn& t) {
    return t.move < 0 ? "waits" : entry(r.moves, t.move).name;
}

// Reads v.replay without a test, so the caller must have made sure that there is one, as
// write_fights does.
void write_replay(std::ostream& out, const roster& r, const fight_view& v) {
    const fight_setup& s = v.setup;
    out << "\nfight \"" << s.name << "\" as a new game plays it, after " << v.earlier_draws
        << (v.earlier_draws == 1 ? " earlier draw" : " earlier draws") << '\n';
    std::vector<std::vector<std::string>> rows{
        {"round", "attacker", "move", "target", "draw", "roll", "damage", "critical", "target HP"}};
    for (const replayed_turn& t : v.replay->turns) {
        if (t.move < 0) {
            // A waiting turn has no target, draw or damage to show, so the row ends after three of
            // the nine cells and the target is not looked up.
            rows.push_back({std::to_string(t.round), entry(s.fighters, t.attacker).name, "waits"});
            continue;
        }
        rows.push_back({std::to_string(t.round), entry(s.fighters, t.attacker).name,
                        move_name(r, t), entry(s.fighters, t.target).name, std::to_string(t.draw),
                        std::to_string(t.roll), damage_text(t.damage), t.critical ? "yes" : "no",
                        std::to_string(t.target_hp)});
    }
    write_rows(out, rows,
               std::vector<alignment>{numbers, words, words, words, numbers, numbers, numbers,
                                      words, numbers});
    if (v.replay->winner == fight_winner::undecided)
        out << "undecided after round " << v.replay->round << '\n';
    else
        out << "the " << winner_name(v.replay->winner) << " win in round " << v.replay->round
            << '\n';
}

// --- JSON --------------------------------------------------------------------------

ordered_json bound_json(double x) {
    // Nine decimals show a billionth in full, so nothing more is rounded away. The result is a
    // string, which spares the reader the differences between printed doubles.
    return decimal_text(bound(x), 9);
}

// Serves for chances and means alike. An exact value is a plain fraction string, a sampled one an
// object with the estimate and its bounds, so a reader of the document must be ready for both.
// Bounds that the sample cannot give are null.
ordered_json chance_json(const estimate& e, bool sampled) {
    if (!sampled) return fraction_text(e.value);
    if (!e.bounded)
        return {{"estimate", fraction_text(e.value)}, {"low", nullptr}, {"high", nullptr}};
    return {{"estimate", fraction_text(e.value)},
            {"low", bound_json(e.low)},
            {"high", bound_json(e.high)}};
}

ordered_json names_json(const fight_setup& s, bool heroes) {
    ordered_json names = ordered_json::array();
    for (const fight_fighter& f : s.fighters)
        if (f.hero == heroes) names.push_back(shown_name(f.name));
    return names;
}

ordered_json fight_json(const roster& r, const fight_view& v) {
    const fight_setup& s = v.setup;
    const fight_odds& o = v.odds;
    const bool sampled = o.sampled > 0;
    ordered_json j;
    j["name"] = shown_name(s.name);
    j["heroes"] = names_json(s, true);
    j["foes"] = names_json(s, false);
    j["rounds"] = s.rounds;
    j["order"] = s.order == fight_order::speed ? "speed" : "sides";
    // The key is left out for exact odds, so its presence tells a reader which form the chances
    // have.
    if (sampled) j["sampled"] = o.sampled;
    if (!v.exact_refused.empty()) j["exact_refused"] = shown_name(v.exact_refused);
    j["heroes_win"] = chance_json(o.heroes_win, sampled);
    j["foes_win"] = chance_json(o.foes_win, sampled);
    j["undecided"] = chance_json(o.undecided, sampled);
    // References such as this one may be used only until the next key is added to j, because an
    // ordered_json object keeps its members in a vector that can move. Each list is therefore
    // finished before the next is begun.
    ordered_json& ends = j["ends"] = ordered_json::array();
    // Runs over the rounds of the setup, so both lists of the odds need an item for each of them,
    // including rounds in which no fight ends.
    for (int round = 0; round < s.rounds; ++round)
        ends.push_back({{"round", round + 1},
                        {"heroes_win", chance_json(entry(o.heroes_win_in, round), sampled)},
                        {"foes_win", chance_json(entry(o.foes_win_in, round), sampled)}});
    ordered_json& fighters = j["fighters"] = ordered_json::array();
    for (std::size_t f = 0; f < s.fighters.size(); ++f) {
        const fight_fighter& fighter = s.fighters[f];
        const fighter_odds& fo = o.fighters[f];
        ordered_json hp_left = ordered_json::array();
        for (const auto& [hp, chance] : fo.hp_left)
            hp_left.push_back({{"hp", hp}, {"chance", chance_json(chance, sampled)}});
        fighters.push_back({{"name", shown_name(fighter.name)},
                            {"side", fighter.hero ? "heroes" : "foes"},
                            {"max_hp", fighter.max_hp},
                            {"max_ep", fighter.max_ep},
                            {"falls", chance_json(fo.falls, sampled)},
                            {"hp_left_mean", chance_json(fo.hp_left_mean, sampled)},
                            {"hp_left", std::move(hp_left)},
                            {"damage_dealt_mean", chance_json(fo.damage_dealt_mean, sampled)}});
    }
    ordered_json& survivors = j["survivors"] = ordered_json::array();
    for (const fight_end_state& e : o.survivors) {
        // Names those of both sides who are still up, whereas the text names the winners who fell.
        ordered_json standing = ordered_json::array();
        for (std::size_t f = 0; f < s.fighters.size(); ++f)
            if (e.standing[f]) standing.push_back(shown_name(s.fighters[f].name));
        survivors.push_back({{"standing", std::move(standing)},
                             {"outcome", e.outcome == fight_winner::heroes ? "heroes_win"
                                         : e.outcome == fight_winner::foes ? "foes_win"
                                                                           : "undecided"},
                             {"chance", chance_json(e.chance, sampled)}});
    }
    if (v.replay) {
        ordered_json& replay = j["replay"] = ordered_json::array();
        for (const replayed_turn& t : v.replay->turns) {
            ordered_json turn = {{"round", t.round},
                                 {"attacker", shown_name(entry(s.fighters, t.attacker).name)},
                                 {"move", shown_name(move_name(r, t))}};
            // A waiting turn keeps the same keys as any other, with null for what did not happen,
            // so a reader need not test whether a key is there. Checking this before the lookups
            // also keeps a target from being read for a turn that has none.
            const bool waits = t.move < 0;
            turn["target"] =
                waits ? ordered_json() : ordered_json(shown_name(entry(s.fighters, t.target).name));
            turn["draw"] = waits ? ordered_json() : ordered_json(t.draw);
            turn["roll"] = waits ? ordered_json() : ordered_json(t.roll);
            turn["damage"] = waits ? ordered_json() : ordered_json(t.damage);
            turn["critical"] = waits ? ordered_json() : ordered_json(t.critical);
            turn["target_hp"] = waits ? ordered_json() : ordered_json(t.target_hp);
            replay.push_back(std::move(turn));
        }
        j["replay_winner"] = winner_name(v.replay->winner);
        j["replay_round"] = v.replay->round;
    }
    return j;
}

}  // namespace

// The exact flag only adds fractions to the tables of the odds; the replay does not depend on it.
void write_fights(std::ostream& out, const roster& r, const std::vector<fight_view>& views,
                  bool exact) {
    for (const fight_view& v : views) {
        write_odds(out, r, v, exact);
        if (v.replay) write_replay(out, r, v);
    }
}

// Takes no exact flag, since the JSON gives its values as fractions in any case. No views give an
// empty array, not null.
ordered_json fights_json(const roster& r, const std::vector<fight_view>& views) {
    ordered_json fights = ordered_json::array();
    for (const fight_view& v : views) fights.push_back(fight_json(r, v));
    return fights;
}

}  // namespace tarnvale_balance
