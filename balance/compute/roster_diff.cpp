/*
 * Compares two rosters and gathers what differs, both in what they write and in the numbers worked
 * out from them. Entries are paired by name, so reordering a roster's lists is not a change in
 * itself. diff_rosters checks the matchup counts, lists the changed inputs, works out both
 * rosters' fights and then their matchups, and hands the results to pair_matchups and pair_fights.
 * These run compare on each pair, drop the pairs that show no change, weigh the rest with
 * change_size and move their numbers into the roster_diff, whose changed entries are sorted last.
 * In two-element arrays, index 0 is the old roster and 1 the new.
 */
#include "compute/roster_diff.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "compute/table_index.h"

namespace tarnvale_balance {

namespace {

// --- The inputs ---------------------------------------------------------------

// One number of an entry: the var a script would pass for it, and its text.
struct input_number {
    // In 1024ths, as whole_number makes it: 3 is held as 3072.
    brannock::var value = 0;
    std::string text;
};

// The number the roster writes for key, or what a key left out stands for.
input_number written_or(const written_values& written, const std::string& key,
                        const input_number& left_out) {
    // An empty text marks a value that is no number, such as a word; it is treated like a missing
    // key, so left_out must already carry what that word means.
    const auto it = written.find(key);
    if (it == written.end() || it->second.number.text.empty()) return left_out;
    return {it->second.number.value, it->second.number.text};
}

// Turns 3 into the var 3072 with the text "3". The product is worked out in int, so value must not
// exceed 2,097,151; callers pass this as a fallback, so it is computed even when the roster writes
// the key itself.
input_number whole_number(int value) {
    return {static_cast<brannock::var>(value * 1024), std::to_string(value)};
}

// One key of an entry in both rosters: a number, a word or a list.
struct input_key {
    std::string key;
    bool list = false;
    // For a number, one text on each side, kept only to be shown; for words, the names themselves,
    // which are also what diff_kind compares.
    std::vector<std::string> values[2];
    // These decide whether a number changed, so two spellings of the same var are no change
    // although their texts differ.
    brannock::var numbers[2] = {0, 0};
    bool number = false;
};

void add_number(std::vector<input_key>& keys, const std::string& key, const input_number& a,
                const input_number& b) {
    input_key& k = keys.emplace_back();
    k.key = key;
    k.number = true;
    k.numbers[0] = a.value;
    k.numbers[1] = b.value;
    k.values[0] = {a.text};
    k.values[1] = {b.text};
}

void add_words(std::vector<input_key>& keys, const std::string& key, std::vector<std::string> a,
               std::vector<std::string> b, bool list) {
    input_key& k = keys.emplace_back();
    k.key = key;
    k.list = list;
    k.values[0] = std::move(a);
    k.values[1] = std::move(b);
}

// Turns indexes into names, because an index means nothing across two rosters: the same move may
// be number 0 in one and number 2 in the other. The order of chosen is kept, and diff_kind
// compares the lists element by element, so the same names in another order count as a change.
template <class T>
std::vector<std::string> names_of(const std::vector<T>& all, const std::vector<int>& chosen) {
    std::vector<std::string> names;
    for (int i : chosen) names.push_back(entry(all, i).name);
    return names;
}

const char* const base_keys[] = {"base1", "endurance", "base3", "speed", "base5", "base6"};

std::vector<input_key> keys_of(const roster& a, const character& x, const roster& b,
                               const character& y) {
    std::vector<input_key> keys;
    add_number(keys, "level", {x.level.value, x.level.text}, {y.level.value, y.level.text});
    // A base key left out stands for the var 0 with an empty text. It therefore equals a written
    // 0, and when it does differ from the other side its shown value is empty.
    for (const char* key : base_keys)
        add_number(keys, key, written_or(x.written, key, {}), written_or(y.written, key, {}));
    add_words(keys, "moves", names_of(a.moves, x.moves), names_of(b.moves, y.moves), true);
    add_words(keys, "weapons", names_of(a.weapons, x.weapons), names_of(b.weapons, y.weapons),
              true);
    // Taken from the enum rather than from what was written, so a target left out, which defaults
    // to first, equals one written as "first".
    const auto target = [](const character& c) {
        return std::vector<std::string>{c.target == target_rule::weakest ? "weakest" : "first"};
    };
    add_words(keys, "target", target(x), target(y), false);
    return keys;
}

// The rosters are unused here and for moves, which refer to no other entries; they are parameters
// so that diff_kind can call every overload in the same way. Only the magnitude is compared:
// another model file alone yields no change.
std::vector<input_key> keys_of(const roster&, const weapon& x, const roster&, const weapon& y) {
    std::vector<input_key> keys;
    add_number(keys, "magnitude", written_or(x.written, "magnitude", whole_number(x.magnitude)),
               written_or(y.written, "magnitude", whole_number(y.magnitude)));
    return keys;
}

std::vector<input_key> keys_of(const roster&, const move& x, const roster&, const move& y) {
    // A type written as a word is the number it stands for.
    const auto type = [](const move& m) {
        // Indexed by the type's number, so type 1 gets the text "ether". A type the roster wrote
        // as a number keeps its own text instead, yet both spellings compare equal because the
        // vars decide.
        static const char* const words[] = {"weaponry", "ether", "skill", "plain"};
        input_number n = whole_number(m.type);
        if (m.type >= 0 && m.type < 4) n.text = words[m.type];
        return written_or(m.written, "type", n);
    };
    std::vector<input_key> keys;
    add_number(keys, "type", type(x), type(y));
    add_number(keys, "magnitude", written_or(x.written, "magnitude", whole_number(x.magnitude)),
               written_or(y.written, "magnitude", whole_number(y.magnitude)));
    // The range is written as a list, hence the indexed keys looked up here and the plainer ones
    // reported. A missing end counts as 0.
    add_number(keys, "mastery.min", written_or(x.written, "mastery[0]", whole_number(0)),
               written_or(y.written, "mastery[0]", whole_number(0)));
    add_number(keys, "mastery.max", written_or(x.written, "mastery[1]", whole_number(0)),
               written_or(y.written, "mastery[1]", whole_number(0)));
    add_number(keys, "cost", written_or(x.written, "cost", whole_number(x.cost)),
               written_or(y.written, "cost", whole_number(y.cost)));
    return keys;
}

std::vector<input_key> keys_of(const roster& a, const fight& x, const roster& b, const fight& y) {
    std::vector<input_key> keys;
    add_words(keys, "heroes", names_of(a.characters, x.heroes), names_of(b.characters, y.heroes),
              true);
    add_words(keys, "foes", names_of(a.characters, x.foes), names_of(b.characters, y.foes), true);
    // A fight that leaves rounds out falls back on the field, so against a fight that writes the
    // default 20 both sides hold 20480 and nothing is reported.
    add_number(keys, "rounds", written_or(x.written, "rounds", whole_number(x.rounds)),
               written_or(y.written, "rounds", whole_number(y.rounds)));
    const auto order = [](const fight& f) {
        return std::vector<std::string>{f.order == fight_order::speed ? "speed" : "sides"};
    };
    add_words(keys, "order", order(x), order(y), false);
    return keys;
}

// For each name of the new list, the index of the same name in the old
// (-1: none).
template <class T>
std::vector<int> same_names(const std::vector<T>& old_list, const std::vector<T>& new_list) {
    // The keys view the names inside old_list, which outlives the map. emplace keeps the first
    // entry under a name, so if a name came twice in the old list, its first index would be found.
    std::map<std::string_view, int> at;
    for (std::size_t i = 0; i < old_list.size(); ++i)
        at.emplace(old_list[i].name, static_cast<int>(i));
    std::vector<int> found;
    for (const T& item : new_list) {
        const auto it = at.find(item.name);
        found.push_back(it == at.end() ? -1 : it->second);
    }
    return found;
}

// One kind's entries compared, in the new roster's order, then those of
// the old one only.
template <class T>
void diff_kind(roster_kind kind, const roster& a, const std::vector<T>& old_list, const roster& b,
               const std::vector<T>& new_list, std::vector<input_change>& out) {
    const std::vector<int> old_of = same_names(old_list, new_list);
    std::vector<bool> paired(old_list.size(), false);
    // Reports an entry that only one roster has, without any key or values. A renamed entry has no
    // partner on either side, so it gives two such changes: the new name with side 1 and, after
    // the loop, the old one with side 0.
    const auto one_side = [&](const std::string& name, int side) {
        input_change& c = out.emplace_back();
        c.kind = kind;
        c.name = name;
        c.only_in = side;
    };
    for (std::size_t i = 0; i < new_list.size(); ++i) {
        if (old_of[i] < 0) {
            one_side(new_list[i].name, 1);
            continue;
        }
        entry(paired, old_of[i]) = true;
        // k is a non-const reference so that its strings can be moved out below; the list is a
        // temporary that lives until the loop ends.
        for (input_key& k : keys_of(a, entry(old_list, old_of[i]), b, new_list[i])) {
            // Numbers are judged by their vars and everything else by its words; comparing the
            // texts of numbers would report mere differences in spelling.
            if (k.number ? k.numbers[0] == k.numbers[1] : k.values[0] == k.values[1]) continue;
            input_change& c = out.emplace_back();
            c.kind = kind;
            c.name = new_list[i].name;
            c.key = k.key;
            c.list = k.list;
            c.values[0] = std::move(k.values[0]);
            c.values[1] = std::move(k.values[1]);
        }
    }
    for (std::size_t i = 0; i < old_list.size(); ++i)
        if (!paired[i]) one_side(old_list[i].name, 0);
}

// --- The numbers shown --------------------------------------------------------

// A matchup worked out, as a diff holds it.
struct worked_matchup {
    matchup m{};
    matchup_shown shown;
};

// Picks out the numbers that a diff compares. hits counts from 1 while ko counts from 0, so for 3
// hits the chance is ko[2]; hits must be at least 1 and ko must reach that far. The braces fill
// matchup_shown by position, so their order has to follow its fields.
matchup_shown shown_of(const matchup_odds& o, int hits) {
    return {o.damage_min,          o.damage_max,          o.mean, o.critical, o.defender_max_hp,
            first_knock_out(o.ko), entry(o.ko, hits - 1), o.half};
}

fight_shown shown_of(const fight_setup& s, const fight_odds& o) {
    fight_shown shown{o.sampled > 0, o.heroes_win,    o.foes_win,    o.undecided,
                      o.mean_rounds, o.heroes_win_in, o.foes_win_in, {}};
    // Setup and odds list the fighters in the same order, so one index serves both: names and
    // maxima come from the setup, results from the odds.
    for (std::size_t f = 0; f < s.fighters.size(); ++f) {
        const fight_fighter& fighter = s.fighters[f];
        const fighter_odds& fo = o.fighters[f];
        shown.fighters.push_back({fighter.name, fighter.character, fighter.hero, fighter.max_hp,
                                  fighter.max_ep, fo.falls, fo.hp_left_mean, fo.damage_dealt_mean});
    }
    return shown;
}

std::vector<worked_matchup> work_out_matchups(const roster& r, int hits, unsigned threads) {
    // A roster without matchups has none to compare.
    if (count_matchups(r, filters{}) == 0) return {};
    const std::vector<matchup> all = select(r, filters{});
    std::vector<worked_matchup> worked(all.size());
    // Each call fills only its own slot of a vector sized beforehand, so the results keep select's
    // order whatever order they are finished in. No text is wanted here, hence the empty string
    // and the second callback that does nothing.
    work_out_each(
        r, all, {hits, false, 0}, threads,
        [&](std::size_t i, const matchup_view& v) {
            worked[i] = {v.m, shown_of(v.odds, hits)};
            return std::string();
        },
        [](std::size_t, shown_matchup&) {});
    return worked;
}

// One result per fight, in the roster's order: pair_fights relies on result i belonging to fight
// i. A sample of 0 asks for the exact odds under the memory budget; any other value samples the
// fight, and memory then plays no part.
std::vector<std::unique_ptr<fight_shown>> work_out_fights(const roster& r, std::uint64_t sample,
                                                          unsigned threads, std::uint64_t memory) {
    std::vector<std::unique_ptr<fight_shown>> worked;
    for (const fight& f : r.fights) {
        const fight_setup s = set_up_fight(r, f);
        worked.push_back(std::make_unique<fight_shown>(
            shown_of(s, sample > 0 ? sample_fight(s, sample, threads)
                                   : work_out_fight(s, within_budget(memory), threads))));
    }
    return worked;
}

// A failure names the roster it comes from.
template <class Work>
auto named(const roster& r, Work work) {
    // fight_too_large keeps its type, so a caller can still tell it apart: it is caught by
    // reference, given the file as its outermost place and rethrown as the same object. Any other
    // standard exception becomes a usage_error, with the file put before its message.
    try {
        return work();
    } catch (fight_too_large& e) {
        // Its message, show's, begins with the roster's file.
        e.met_at.insert(e.met_at.begin(), r.file);
        throw;
    } catch (const std::exception& e) {
        throw usage_error(r.file + ": " + e.what());
    }
}

// Packs the four indexes into 16 bits each, attacker highest: (1, 2, 3, 4) gives
// 0x0001000200030004. Each index must lie within 0 to 65535. A -1 would set every bit from its
// place upwards and spoil the other fields, which is why pair_matchups tests for it separately.
std::uint64_t key(int attacker, int defender, int move, int weapon) {
    return std::uint64_t(attacker) << 48 | std::uint64_t(defender) << 32 |
           std::uint64_t(move) << 16 | std::uint64_t(weapon);
}

// The difference over the larger of the two, 0 when both are 0.
cpp_rational relative(const cpp_rational& a, const cpp_rational& b) {
    // The conversions turn Boost's expression templates into plain values, so that std::max gets
    // two arguments of one type. As an example, 80 against 100 gives 20/100 = 1/5, in either
    // order; for two values of the same sign the result lies within 0 to 1.
    const cpp_rational larger = std::max(cpp_rational(abs(a)), cpp_rational(abs(b)));
    return larger == 0 ? cpp_rational(0) : cpp_rational(abs(a - b) / larger);
}

// For chances, which are already on a scale of 0 to 1: a rise from 1/100 to 2/100 counts as 1/100,
// where relative would make it 1/2.
cpp_rational difference(const cpp_rational& a, const cpp_rational& b) {
    return abs(a - b);
}

bool same_half(const hits_to_half& a, const hits_to_half& b) {
    return a.hits == b.hits && a.no_damage == b.no_damage && a.decided == b.decided;
}

// Two estimates alike in all that is shown of them: the value, and a
// sample's interval.
bool same(const estimate& a, const estimate& b) {
    return a.value == b.value && a.bounded == b.bounded && a.low == b.low && a.high == b.high;
}

// The chance that a fight ends in round r (from 1) won by one side: 0 past
// its last round.
const estimate& in_round(const std::vector<estimate>& wins, int r) {
    // Static, because the function returns a reference that must outlive the call. It lets fights
    // of different lengths be compared: with 3 rounds against 5, rounds 4 and 5 of the shorter one
    // read as this empty estimate.
    static const estimate none{};
    return r <= static_cast<int>(wins.size()) ? entry(wins, r - 1) : none;
}

const estimate& fighter_number(const fighter_shown& f, shown_number n) {
    switch (n) {
        case shown_number::falls:
            return f.falls;
        case shown_number::hp_left_mean:
            return f.hp_left_mean;
        // Stands for damage_dealt_mean; callers pass only the three numbers that are estimates of
        // a fighter.
        default:
            return f.damage_dealt_mean;
    }
}

// Pairs the old matchups with the new by their names.
void pair_matchups(const roster& old_r, const roster& new_r, std::vector<worked_matchup>& old_m,
                   std::vector<worked_matchup>& new_m, roster_diff& d) {
    // These map a new index to the old index of the same name, so a new matchup can be looked up
    // under the key it would have had in the old roster. A move at 2 in the new list and at 0 in
    // the old one is looked up as 0.
    const std::vector<int> characters = same_names(old_r.characters, new_r.characters);
    const std::vector<int> moves = same_names(old_r.moves, new_r.moves);
    const std::vector<int> weapons = same_names(old_r.weapons, new_r.weapons);
    std::vector<std::pair<std::uint64_t, std::size_t>> old_at;
    old_at.reserve(old_m.size());
    for (std::size_t i = 0; i < old_m.size(); ++i) {
        const matchup& m = old_m[i].m;
        old_at.push_back({key(m.attacker, m.defender, m.move, m.weapon), i});
    }
    // lower_bound below needs this order. The index stored beside each key leads back to old_m,
    // which itself stays in its own order for the list of matchups that disappeared.
    std::sort(old_at.begin(), old_at.end());
    std::vector<bool> paired(old_m.size(), false);
    for (worked_matchup& w : new_m) {
        const matchup& m = w.m;
        const int a = entry(characters, m.attacker), t = entry(characters, m.defender);
        const int mv = entry(moves, m.move), wp = entry(weapons, m.weapon);
        const std::uint64_t k = key(a, t, mv, wp);
        // Pairs compare by key and then by index, so searching with index 0 lands on the first
        // entry that has this key, or on the next larger key when there is none.
        const auto at = std::lower_bound(old_at.begin(), old_at.end(),
                                         std::pair<std::uint64_t, std::size_t>{k, 0});
        // A name the old roster lacks makes the matchup new whatever the search found, since a key
        // built from -1 is meaningless. Otherwise the found key must match exactly, because
        // lower_bound may stop at a larger one.
        if (a < 0 || t < 0 || mv < 0 || wp < 0 || at == old_at.end() || at->first != k) {
            diff_entry& e = d.appeared.emplace_back();
            e.matchup_at[1] = m;
            e.matchup_numbers[1] = std::move(w.shown);
            continue;
        }
        worked_matchup& old = old_m[at->second];
        // Marked before the comparison, so that an unchanged pair, which is dropped next, is not
        // listed as disappeared at the end.
        paired[at->second] = true;
        std::vector<shown_change> changes = compare(old.shown, w.shown);
        if (changes.empty()) continue;
        diff_entry& e = d.changed.emplace_back();
        e.matchup_at[0] = old.m;
        e.matchup_at[1] = m;
        // Must come before the moves below: change_size reads both sets of numbers and the list of
        // changes, all of which are then handed to the entry.
        e.size = change_size(old.shown, w.shown, changes);
        e.changes = std::move(changes);
        e.matchup_numbers[0] = std::move(old.shown);
        e.matchup_numbers[1] = std::move(w.shown);
    }
    for (std::size_t i = 0; i < old_m.size(); ++i) {
        if (paired[i]) continue;
        diff_entry& e = d.disappeared.emplace_back();
        e.matchup_at[0] = old_m[i].m;
        e.matchup_numbers[0] = std::move(old_m[i].shown);
    }
}

// Pairs the old fights with the new by their names.
void pair_fights(const roster& old_r, const roster& new_r,
                 std::vector<std::unique_ptr<fight_shown>>& old_f,
                 std::vector<std::unique_ptr<fight_shown>>& new_f, roster_diff& d) {
    // Holds an old index for each fight of the new roster and is indexed in step with new_f, so
    // new_f must have exactly one result per fight of new_r.
    const std::vector<int> fights = same_names(old_r.fights, new_r.fights);
    std::vector<bool> paired(old_f.size(), false);
    for (std::size_t i = 0; i < new_f.size(); ++i) {
        const int old = fights[i];
        if (old < 0) {
            diff_entry& e = d.appeared.emplace_back();
            e.fight = true;
            e.fight_at[1] = static_cast<int>(i);
            e.fight_numbers[1] = std::move(new_f[i]);
            continue;
        }
        entry(paired, old) = true;
        std::vector<shown_change> changes = compare(*entry(old_f, old), *new_f[i]);
        if (changes.empty()) continue;
        diff_entry& e = d.changed.emplace_back();
        e.fight = true;
        e.fight_at[0] = old;
        e.fight_at[1] = static_cast<int>(i);
        // Weighed while both pointers still own their numbers; the moves below leave null pointers
        // in old_f and new_f. The final loop reads only fights that were never paired, so it meets
        // none of those.
        e.size = change_size(*entry(old_f, old), *new_f[i], changes);
        e.changes = std::move(changes);
        e.fight_numbers[0] = std::move(entry(old_f, old));
        e.fight_numbers[1] = std::move(new_f[i]);
    }
    for (std::size_t i = 0; i < old_f.size(); ++i) {
        if (paired[i]) continue;
        diff_entry& e = d.disappeared.emplace_back();
        e.fight = true;
        e.fight_at[0] = static_cast<int>(i);
        e.fight_numbers[0] = std::move(old_f[i]);
    }
}

}  // namespace

// Lists characters, weapons, moves and fights in that order. Within each kind come the new
// roster's entries in its order, then those found only in the old one.
std::vector<input_change> diff_inputs(const roster& old_r, const roster& new_r) {
    std::vector<input_change> changes;
    diff_kind(roster_kind::character, old_r, old_r.characters, new_r, new_r.characters, changes);
    diff_kind(roster_kind::weapon, old_r, old_r.weapons, new_r, new_r.weapons, changes);
    diff_kind(roster_kind::move, old_r, old_r.moves, new_r, new_r.moves, changes);
    diff_kind(roster_kind::fight, old_r, old_r.fights, new_r, new_r.fights, changes);
    return changes;
}

std::vector<shown_change> compare(const matchup_shown& a, const matchup_shown& b) {
    std::vector<shown_change> changes;
    const auto add = [&](bool differs, shown_number n) {
        // No fighter (-1 on both sides) and no round (0): a matchup's changes concern the matchup
        // as a whole.
        if (differs) changes.push_back({n, {-1, -1}, 0});
    };
    add(a.damage_min != b.damage_min, shown_number::damage_min);
    add(a.damage_max != b.damage_max, shown_number::damage_max);
    add(a.mean != b.mean, shown_number::mean);
    add(a.critical != b.critical, shown_number::critical);
    add(a.defender_max_hp != b.defender_max_hp, shown_number::defender_max_hp);
    add(!(a.knock_out == b.knock_out), shown_number::knock_out);
    add(a.ko != b.ko, shown_number::ko);
    add(!same_half(a.half, b.half), shown_number::hits_to_half);
    return changes;
}

// The fighter indexes and rounds recorded here refer to a and b in this order, and change_size
// uses them to find the numbers again, so it must be given the same two fights in the same order.
std::vector<shown_change> compare(const fight_shown& a, const fight_shown& b) {
    std::vector<shown_change> changes;
    const auto add = [&](bool differs, shown_number n, int old_fighter = -1, int new_fighter = -1,
                         int round = 0) {
        if (differs) changes.push_back({n, {old_fighter, new_fighter}, round});
    };
    add(!same(a.heroes_win, b.heroes_win), shown_number::heroes_win);
    add(!same(a.foes_win, b.foes_win), shown_number::foes_win);
    add(!same(a.undecided, b.undecided), shown_number::undecided);
    add(!same(a.mean_rounds, b.mean_rounds), shown_number::mean_rounds);
    // Fighters by name: the new fight's in its order, then the old one's
    // alone.
    std::vector<bool> paired(a.fighters.size(), false);
    for (std::size_t j = 0; j < b.fighters.size(); ++j) {
        const fighter_shown& y = b.fighters[j];
        const auto it = std::find_if(a.fighters.begin(), a.fighters.end(),
                                     [&](const fighter_shown& x) { return x.name == y.name; });
        const int nj = static_cast<int>(j);
        if (it == a.fighters.end()) {
            // The -1 marks the side that lacks the fighter. Its numbers are not compared one by
            // one, as there is nothing to set them against.
            add(true, shown_number::fighter, -1, nj);
            continue;
        }
        const int i = static_cast<int>(it - a.fighters.begin());
        entry(paired, i) = true;
        const fighter_shown& x = *it;
        add(x.max_hp != y.max_hp, shown_number::max_hp, i, nj);
        add(x.max_ep != y.max_ep, shown_number::max_ep, i, nj);
        for (shown_number n :
             {shown_number::falls, shown_number::hp_left_mean, shown_number::damage_dealt_mean})
            add(!same(fighter_number(x, n), fighter_number(y, n)), n, i, nj);
    }
    for (std::size_t i = 0; i < a.fighters.size(); ++i)
        if (!paired[i]) add(true, shown_number::fighter, static_cast<int>(i), -1);
    // Runs to the end of the longer fight, and in_round fills in for the shorter one. The length
    // comes from heroes_win_in alone, so foes_win_in must not be longer than the longer of the
    // two.
    const int rounds = static_cast<int>(std::max(a.heroes_win_in.size(), b.heroes_win_in.size()));
    for (int r = 1; r <= rounds; ++r) {
        add(!same(in_round(a.heroes_win_in, r), in_round(b.heroes_win_in, r)),
            shown_number::heroes_win_in, -1, -1, r);
        add(!same(in_round(a.foes_win_in, r), in_round(b.foes_win_in, r)),
            shown_number::foes_win_in, -1, -1, r);
    }
    return changes;
}

// The size of a changed matchup is its largest single change, not their sum, so many small changes
// do not outrank a big one. Amounts count relative to the larger value and chances by their plain
// difference, which puts both on a comparable scale.
cpp_rational change_size(const matchup_shown& a, const matchup_shown& b,
                         const std::vector<shown_change>& changes) {
    cpp_rational size = 0;
    for (const shown_change& c : changes) {
        cpp_rational s = 0;
        switch (c.number) {
            case shown_number::damage_min:
                s = relative(a.damage_min, b.damage_min);
                break;
            case shown_number::damage_max:
                s = relative(a.damage_max, b.damage_max);
                break;
            case shown_number::mean:
                s = relative(a.mean, b.mean);
                break;
            case shown_number::critical:
                s = difference(a.critical, b.critical);
                break;
            case shown_number::defender_max_hp:
                s = relative(a.defender_max_hp, b.defender_max_hp);
                break;
            case shown_number::knock_out: {
                // The chances at the first count of hits either line names:
                // the other's is 0 there when its line starts later.
                const int ka = a.knock_out.hits, kb = b.knock_out.hits;
                // A count of 0 hits means there is no knock-out to name, so the other side's count
                // is used. With 1/4 at 2 hits against 1/2 at 3 hits, first is 2 and the size is
                // 1/4 - 0 = 1/4; with equal counts the two chances are subtracted directly.
                const int first = ka == 0 ? kb : kb == 0 ? ka : std::min(ka, kb);
                s = difference(ka == first ? a.knock_out.chance : cpp_rational(0),
                               kb == first ? b.knock_out.chance : cpp_rational(0));
                break;
            }
            case shown_number::ko:
                s = difference(a.ko, b.ko);
                break;
            default: {
                // Half comes only if it is decided and takes at least one hit. 4 hits against 5
                // give 1/5, and half coming on one side only counts as 1. If it comes on neither
                // side, s stays 0: the change is still listed but adds nothing to the size.
                const bool a_comes = a.half.decided && a.half.hits > 0,
                           b_comes = b.half.decided && b.half.hits > 0;
                if (a_comes && b_comes)
                    s = relative(a.half.hits, b.half.hits);
                else if (a_comes != b_comes)
                    s = 1;
            }
        }
        size = std::max(size, s);
    }
    return size;
}

cpp_rational change_size(const fight_shown& a, const fight_shown& b,
                         const std::vector<shown_change>& changes) {
    cpp_rational size = 0;
    for (const shown_change& c : changes) {
        // The value kept by the default case: a fighter present in only one of the fights weighs
        // as much as a chance going from 0 to 1.
        cpp_rational s = 1;
        // Null when that side has no such fighter. The cases below that read x and y do so without
        // a test, because compare gives those numbers only with both indexes set.
        const fighter_shown* x = c.fighter[0] >= 0 ? &entry(a.fighters, c.fighter[0]) : nullptr;
        const fighter_shown* y = c.fighter[1] >= 0 ? &entry(b.fighters, c.fighter[1]) : nullptr;
        switch (c.number) {
            case shown_number::heroes_win:
                // Only the values are weighed here and below. Two samples that agree in value but
                // not in interval are listed as changed, with a size of 0 for that number.
                s = difference(a.heroes_win.value, b.heroes_win.value);
                break;
            case shown_number::foes_win:
                s = difference(a.foes_win.value, b.foes_win.value);
                break;
            case shown_number::undecided:
                s = difference(a.undecided.value, b.undecided.value);
                break;
            case shown_number::mean_rounds:
                s = relative(a.mean_rounds.value, b.mean_rounds.value);
                break;
            case shown_number::max_hp:
                s = relative(x->max_hp, y->max_hp);
                break;
            case shown_number::max_ep:
                s = relative(x->max_ep, y->max_ep);
                break;
            case shown_number::falls:
                s = difference(x->falls.value, y->falls.value);
                break;
            case shown_number::hp_left_mean:
            case shown_number::damage_dealt_mean:
                s = relative(fighter_number(*x, c.number).value,
                             fighter_number(*y, c.number).value);
                break;
            case shown_number::heroes_win_in:
                s = difference(in_round(a.heroes_win_in, c.round).value,
                               in_round(b.heroes_win_in, c.round).value);
                break;
            case shown_number::foes_win_in:
                s = difference(in_round(a.foes_win_in, c.round).value,
                               in_round(b.foes_win_in, c.round).value);
                break;
            default:  // a fighter in one fight only
                break;
        }
        size = std::max(size, s);
    }
    return size;
}

roster_diff diff_rosters(const roster& old_r, const roster& new_r, int hits, std::uint64_t sample,
                         unsigned threads, std::uint64_t memory) {
    // Both rosters are checked before anything is worked out, so a roster that is too large fails
    // at once rather than after the other's fights and matchups are done.
    for (const roster* r : {&old_r, &new_r}) {
        const std::uint64_t count = count_matchups(*r, filters{});
        if (count > diff_matchup_limit)
            throw usage_error(r->file + ": " + std::to_string(count) + " matchups: more than the " +
                              std::to_string(diff_matchup_limit) + " a diff takes in each roster");
    }
    roster_diff d;
    // The result keeps pointers to the rosters, and its entries hold indexes into them, so both
    // rosters must outlive it.
    d.rosters[0] = &old_r;
    d.rosters[1] = &new_r;
    d.inputs = diff_inputs(old_r, new_r);
    // The fights first: an exact fight's states, the most memory a diff
    // takes at once, are gone before the matchups' numbers are held.
    auto old_f = named(old_r, [&] { return work_out_fights(old_r, sample, threads, memory); });
    auto new_f = named(new_r, [&] { return work_out_fights(new_r, sample, threads, memory); });
    std::vector<worked_matchup> old_m =
        named(old_r, [&] { return work_out_matchups(old_r, hits, threads); });
    std::vector<worked_matchup> new_m =
        named(new_r, [&] { return work_out_matchups(new_r, hits, threads); });
    // The totals worked out on each side, including the pairs that turn out unchanged and so
    // appear in none of the lists.
    d.matchups[0] = old_m.size();
    d.matchups[1] = new_m.size();
    d.fights[0] = old_f.size();
    d.fights[1] = new_f.size();
    // Matchups before fights in every list.
    pair_matchups(old_r, new_r, old_m, new_m, d);
    pair_fights(old_r, new_r, old_f, new_f, d);
    // The largest change first; of two as large, the new roster's order
    // (its matchups before its fights).
    std::stable_sort(d.changed.begin(), d.changed.end(),
                     [](const diff_entry& a, const diff_entry& b) { return a.size > b.size; });
    return d;
}

}  // namespace tarnvale_balance
