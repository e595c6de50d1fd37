/*
 * Compares two rosters. Each is worked out in full into entries that fill only their own side's
 * slots (0 old, 1 new), then entries are paired by name, matchups with matchups and fights with
 * fights. A pair with equal numbers is dropped, a differing one gets a size and is listed as
 * changed, and entries left without a partner are listed as appeared or disappeared. Pairing moves
 * entries out of both worked rosters, so their contents are spent afterwards.
 */
#include "diff.h"

#include <algorithm>
#include <map>

namespace tarnvale_balance {

namespace {

// Matchups worked out this many at a time: only their headlines are kept.
constexpr std::size_t matchups_at_once = 8192;

// One roster's entries in that roster's order; the other side's slots stay empty until pair_up
// fills them.
struct worked_roster {
    std::vector<diff_entry> matchups, fights;
};

std::vector<matchup> every_matchup(const roster& r) {
    try {
        // With no filter set, select throws only when the roster yields no matchup, so the catch
        // hides no other usage error.
        return select(r, filters{});
    } catch (const usage_error&) {
        return {};  // a roster without matchups has none to compare
    }
}

worked_roster work_out_roster(const roster& r, int side, int hits, std::uint64_t sample,
                              unsigned threads) {
    worked_roster w;
    const std::vector<matchup> all = every_matchup(r);
    for (std::size_t first = 0; first < all.size(); first += matchups_at_once) {
        // The last batch stops at the end of the list: 20000 matchups go as 8192, 8192 and 3616.
        const std::vector<matchup> some(all.begin() + static_cast<std::ptrdiff_t>(first),
                                        all.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                          all.size(), first + matchups_at_once)));
        for (const matchup_view& v : work_out_all(r, some, hits, false, 0, threads)) {
            diff_entry& e = w.matchups.emplace_back();
            const character &a = r.characters[v.m.attacker], &d = r.characters[v.m.defender];
            e.attacker = a.name;
            e.defender = d.name;
            e.move = r.moves[v.m.move].name;
            e.weapon = r.weapons[v.m.weapon].name;
            e.attacker_level[side] = a.level.text;
            e.defender_level[side] = d.level.text;
            e.matchup[side] = headline_of(v.odds, hits);
        }
    }
    for (const fight& f : r.fights) {
        const fight_setup s = set_up_fight(r, f);
        diff_entry& e = w.fights.emplace_back();
        e.fight = true;
        e.name = f.name;
        // A sample of 0 asks for the exact odds, which take no thread count.
        e.fights[side] =
            headline_of(sample > 0 ? sample_fight(s, sample, threads) : work_out_fight(s));
    }
    return w;
}

// A failure names the roster it comes from.
worked_roster work_out_named(const roster& r, int side, int hits, std::uint64_t sample,
                             unsigned threads) {
    try {
        return work_out_roster(r, side, hits, sample, threads);
    } catch (const std::exception& e) {
        // For a matchup, work_out_all has already named it in the message, so the text reads file,
        // matchup, cause.
        throw usage_error(r.file + ": " + e.what());
    }
}

// The NUL between names keeps "ab" + "c" apart from "a" + "bc". Levels are left out, so a
// character whose level changed still pairs with its old self.
std::string key(const diff_entry& e) {
    if (e.fight) return e.name;
    return e.attacker + '\0' + e.defender + '\0' + e.move + '\0' + e.weapon;
}

// The difference over the larger of the two, 0 when both are 0.
cpp_rational relative(const cpp_rational& a, const cpp_rational& b) {
    // The casts turn Boost's expression results into plain values, so both arguments of max have
    // one type. 40 against 50 gives 10/50 = 1/5, and 0 against anything else gives 1.
    const cpp_rational larger = std::max(cpp_rational(abs(a)), cpp_rational(abs(b)));
    return larger == 0 ? cpp_rational(0) : cpp_rational(abs(a - b) / larger);
}

// Pairs the old entries with the new, of one kind.
void pair_up(std::vector<diff_entry>& old_entries, std::vector<diff_entry>& new_entries,
             roster_diff& d) {
    // emplace keeps the first old entry of a key; a later one with the same key would stay
    // unpaired and be listed as disappeared.
    std::map<std::string, std::size_t> old_at;
    for (std::size_t i = 0; i < old_entries.size(); ++i) old_at.emplace(key(old_entries[i]), i);
    std::vector<bool> paired(old_entries.size(), false);
    for (diff_entry& e : new_entries) {
        const auto at = old_at.find(key(e));
        if (at == old_at.end()) {
            d.appeared.push_back(std::move(e));
            continue;
        }
        paired[at->second] = true;
        const diff_entry& old = old_entries[at->second];
        // The new entry becomes the pair: it already holds side 1, and the old levels and
        // headlines go into side 0. Both sides must be filled before the comparison below
        // dereferences them.
        e.attacker_level[0] = old.attacker_level[0];
        e.defender_level[0] = old.defender_level[0];
        e.matchup[0] = old.matchup[0];
        e.fights[0] = old.fights[0];
        const bool same = e.fight ? same_numbers(*e.fights[0], *e.fights[1])
                                  : same_numbers(*e.matchup[0], *e.matchup[1]);
        // Only the numbers decide: a level that changed without moving them is not reported.
        if (same) continue;
        e.size = e.fight ? change_size(*e.fights[0], *e.fights[1])
                         : change_size(*e.matchup[0], *e.matchup[1]);
        d.changed.push_back(std::move(e));
    }
    for (std::size_t i = 0; i < old_entries.size(); ++i)
        if (!paired[i]) d.disappeared.push_back(std::move(old_entries[i]));
}

}  // namespace

bool same_half(const hits_to_half& a, const hits_to_half& b) {
    return a.hits == b.hits && a.no_damage == b.no_damage && a.decided == b.decided;
}

bool same_numbers(const matchup_headline& a, const matchup_headline& b) {
    return a.mean == b.mean && a.critical == b.critical && a.ko == b.ko &&
           same_half(a.half, b.half);
}

// Compares the values and not their intervals. Equality also works for sampled fights, since
// sample_fight starts fight i from a state fixed by i and the sample size, so the same setup gives
// the same counts on any number of threads.
bool same_numbers(const fight_headline& a, const fight_headline& b) {
    return a.heroes_win.value == b.heroes_win.value && a.foes_win.value == b.foes_win.value &&
           a.undecided.value == b.undecided.value;
}

cpp_rational change_size(const matchup_headline& a, const matchup_headline& b) {
    cpp_rational size =
        std::max({relative(a.mean, b.mean), cpp_rational(abs(a.critical - b.critical)),
                  cpp_rational(abs(a.ko - b.ko))});
    // The half counts as reached only when it is decided and takes at least one hit.
    const bool a_comes = a.half.decided && a.half.hits > 0,
               b_comes = b.half.decided && b.half.hits > 0;
    // Going from 3 hits to 4 counts as 1/4. A half reached on one side only counts as at least 1,
    // and one reached on neither side adds nothing, so entries that differ only there can have
    // size 0.
    if (a_comes && b_comes)
        size = std::max(size, relative(a.half.hits, b.half.hits));
    else if (a_comes != b_comes)
        size = 1 > size ? cpp_rational(1) : size;
    return size;
}

// The largest absolute shift of the three chances: heroes from 0.50 to 0.60 with foes from 0.45 to
// 0.35 gives 0.10.
cpp_rational change_size(const fight_headline& a, const fight_headline& b) {
    return std::max({cpp_rational(abs(a.heroes_win.value - b.heroes_win.value)),
                     cpp_rational(abs(a.foes_win.value - b.foes_win.value)),
                     cpp_rational(abs(a.undecided.value - b.undecided.value))});
}

roster_diff diff_rosters(const roster& old_r, const roster& new_r, int hits, std::uint64_t sample,
                         unsigned threads) {
    worked_roster old_w = work_out_named(old_r, 0, hits, sample, threads);
    worked_roster new_w = work_out_named(new_r, 1, hits, sample, threads);
    roster_diff d;
    // Totals of everything worked out, including the unchanged pairs that pair_up drops.
    d.matchups[0] = old_w.matchups.size();
    d.matchups[1] = new_w.matchups.size();
    d.fights[0] = old_w.fights.size();
    d.fights[1] = new_w.fights.size();
    // Matchups go first because the stable sort below keeps this order among equal sizes.
    pair_up(old_w.matchups, new_w.matchups, d);
    pair_up(old_w.fights, new_w.fights, d);
    // The largest change first; of two as large, the new roster's order
    // (its matchups before its fights).
    std::stable_sort(d.changed.begin(), d.changed.end(),
                     [](const diff_entry& a, const diff_entry& b) { return a.size > b.size; });
    return d;
}

}  // namespace tarnvale_balance
