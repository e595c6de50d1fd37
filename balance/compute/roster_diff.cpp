#include "compute/roster_diff.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace tarnvale_balance {

namespace {

// A matchup worked out, as a diff holds it.
struct worked_matchup {
    matchup m{};
    matchup_headline headline;
};

std::vector<worked_matchup> work_out_matchups(const roster& r, int hits, unsigned threads) {
    // A roster without matchups has none to compare.
    if (count_matchups(r, filters{}) == 0) return {};
    const std::vector<matchup> all = select(r, filters{});
    std::vector<worked_matchup> worked(all.size());
    work_out_each(
        r, all, {hits, false, 0}, threads,
        [&](std::size_t i, const matchup_view& v) {
            worked[i] = {v.m, headline_of(v.odds, hits)};
            return std::string();
        },
        [](std::size_t, shown_matchup&) {});
    return worked;
}

std::vector<std::unique_ptr<fight_headline>> work_out_fights(const roster& r, std::uint64_t sample,
                                                             unsigned threads,
                                                             std::uint64_t memory) {
    std::vector<std::unique_ptr<fight_headline>> worked;
    for (const fight& f : r.fights) {
        const fight_setup s = set_up_fight(r, f);
        worked.push_back(std::make_unique<fight_headline>(
            headline_of(sample > 0 ? sample_fight(s, sample, threads)
                                   : work_out_fight(s, within_budget(memory)))));
    }
    return worked;
}

// A failure names the roster it comes from.
template <class Work>
auto named(const roster& r, Work work) {
    try {
        return work();
    } catch (const std::exception& e) {
        throw usage_error(r.file + ": " + e.what());
    }
}

// For each name of the new list, the index of the same name in the old
// (-1: none).
template <class T>
std::vector<int> same_names(const std::vector<T>& old_list, const std::vector<T>& new_list) {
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

std::uint64_t key(int attacker, int defender, int move, int weapon) {
    return std::uint64_t(attacker) << 48 | std::uint64_t(defender) << 32 |
           std::uint64_t(move) << 16 | std::uint64_t(weapon);
}

// The difference over the larger of the two, 0 when both are 0.
cpp_rational relative(const cpp_rational& a, const cpp_rational& b) {
    const cpp_rational larger = std::max(cpp_rational(abs(a)), cpp_rational(abs(b)));
    return larger == 0 ? cpp_rational(0) : cpp_rational(abs(a - b) / larger);
}

// Pairs the old matchups with the new by their names.
void pair_matchups(const roster& old_r, const roster& new_r, std::vector<worked_matchup>& old_m,
                   std::vector<worked_matchup>& new_m, roster_diff& d) {
    const std::vector<int> characters = same_names(old_r.characters, new_r.characters);
    const std::vector<int> moves = same_names(old_r.moves, new_r.moves);
    const std::vector<int> weapons = same_names(old_r.weapons, new_r.weapons);
    std::vector<std::pair<std::uint64_t, std::size_t>> old_at;
    old_at.reserve(old_m.size());
    for (std::size_t i = 0; i < old_m.size(); ++i) {
        const matchup& m = old_m[i].m;
        old_at.push_back({key(m.attacker, m.defender, m.move, m.weapon), i});
    }
    std::sort(old_at.begin(), old_at.end());
    std::vector<bool> paired(old_m.size(), false);
    for (worked_matchup& w : new_m) {
        const matchup& m = w.m;
        const int a = characters[m.attacker], t = characters[m.defender];
        const int mv = moves[m.move], wp = weapons[m.weapon];
        const std::uint64_t k = key(a, t, mv, wp);
        const auto at = std::lower_bound(old_at.begin(), old_at.end(),
                                         std::pair<std::uint64_t, std::size_t>{k, 0});
        if (a < 0 || t < 0 || mv < 0 || wp < 0 || at == old_at.end() || at->first != k) {
            diff_entry& e = d.appeared.emplace_back();
            e.matchup_at[1] = m;
            e.matchup_numbers[1] = std::move(w.headline);
            continue;
        }
        worked_matchup& old = old_m[at->second];
        paired[at->second] = true;
        if (same_numbers(old.headline, w.headline)) continue;
        diff_entry& e = d.changed.emplace_back();
        e.matchup_at[0] = old.m;
        e.matchup_at[1] = m;
        e.size = change_size(old.headline, w.headline);
        e.matchup_numbers[0] = std::move(old.headline);
        e.matchup_numbers[1] = std::move(w.headline);
    }
    for (std::size_t i = 0; i < old_m.size(); ++i) {
        if (paired[i]) continue;
        diff_entry& e = d.disappeared.emplace_back();
        e.matchup_at[0] = old_m[i].m;
        e.matchup_numbers[0] = std::move(old_m[i].headline);
    }
}

// Pairs the old fights with the new by their names.
void pair_fights(const roster& old_r, const roster& new_r,
                 std::vector<std::unique_ptr<fight_headline>>& old_f,
                 std::vector<std::unique_ptr<fight_headline>>& new_f, roster_diff& d) {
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
        paired[old] = true;
        if (same_numbers(*old_f[old], *new_f[i])) continue;
        diff_entry& e = d.changed.emplace_back();
        e.fight = true;
        e.fight_at[0] = old;
        e.fight_at[1] = static_cast<int>(i);
        e.size = change_size(*old_f[old], *new_f[i]);
        e.fight_numbers[0] = std::move(old_f[old]);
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

bool same_half(const hits_to_half& a, const hits_to_half& b) {
    return a.hits == b.hits && a.no_damage == b.no_damage && a.decided == b.decided;
}

bool same_numbers(const matchup_headline& a, const matchup_headline& b) {
    return a.mean == b.mean && a.critical == b.critical && a.ko == b.ko &&
           same_half(a.half, b.half);
}

bool same_numbers(const fight_headline& a, const fight_headline& b) {
    return a.heroes_win.value == b.heroes_win.value && a.foes_win.value == b.foes_win.value &&
           a.undecided.value == b.undecided.value;
}

cpp_rational change_size(const matchup_headline& a, const matchup_headline& b) {
    cpp_rational size =
        std::max({relative(a.mean, b.mean), cpp_rational(abs(a.critical - b.critical)),
                  cpp_rational(abs(a.ko - b.ko))});
    const bool a_comes = a.half.decided && a.half.hits > 0,
               b_comes = b.half.decided && b.half.hits > 0;
    if (a_comes && b_comes)
        size = std::max(size, relative(a.half.hits, b.half.hits));
    else if (a_comes != b_comes)
        size = 1 > size ? cpp_rational(1) : size;
    return size;
}

cpp_rational change_size(const fight_headline& a, const fight_headline& b) {
    return std::max({cpp_rational(abs(a.heroes_win.value - b.heroes_win.value)),
                     cpp_rational(abs(a.foes_win.value - b.foes_win.value)),
                     cpp_rational(abs(a.undecided.value - b.undecided.value))});
}

roster_diff diff_rosters(const roster& old_r, const roster& new_r, int hits, std::uint64_t sample,
                         unsigned threads, std::uint64_t memory) {
    for (const roster* r : {&old_r, &new_r}) {
        const std::uint64_t count = count_matchups(*r, filters{});
        if (count > diff_matchup_limit)
            throw usage_error(r->file + ": " + std::to_string(count) + " matchups: more than the " +
                              std::to_string(diff_matchup_limit) + " a diff takes in each roster");
    }
    roster_diff d;
    d.rosters[0] = &old_r;
    d.rosters[1] = &new_r;
    // The fights first: an exact fight's states, the most memory a diff
    // takes at once, are gone before the matchups' numbers are held.
    auto old_f = named(old_r, [&] { return work_out_fights(old_r, sample, threads, memory); });
    auto new_f = named(new_r, [&] { return work_out_fights(new_r, sample, threads, memory); });
    std::vector<worked_matchup> old_m =
        named(old_r, [&] { return work_out_matchups(old_r, hits, threads); });
    std::vector<worked_matchup> new_m =
        named(new_r, [&] { return work_out_matchups(new_r, hits, threads); });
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
