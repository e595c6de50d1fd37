/*
 * Resolves the names a command line filters by to roster indexes, lists or counts the matchups
 * they let through, and works those out on a pool of threads. Names are resolved before anything
 * is counted or listed, and -1 then stands for a filter not given. The list comes from nested
 * loops over the roster or from the fighters of its fights, in the same order either way. Each
 * matchup is then worked out on its own, and the views are either all kept or turned into text
 * batch by batch.
 */
#include "compute/matchups.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "compute/fight/fight.h"
#include "compute/suggestions.h"
#include "compute/table_index.h"
#include "compute/worker_pool.h"

namespace tarnvale_balance {

std::string level_name(const character& c) {
    return c.name + " (" + c.level.text + ")";
}

namespace {

// Gives -1 for an unset name only: a name that matches nothing throws, so callers can read -1 as
// no filter. Of two entries with the same name the first is taken.
template <class T>
int find_name(const std::vector<T>& list, const std::optional<std::string>& name,
              const char* kind) {
    if (!name) return -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == *name) return static_cast<int>(i);
    std::vector<std::string> known;
    for (const T& item : list) known.push_back(item.name);
    throw usage_error("no " + std::string(kind) + " named '" + in_message(*name) +
                      "' in the roster (" + kind + "s: " + names_text(known) + ")" +
                      did_you_mean(*name, known));
}

// The result's index is the roll. What the rolls share is prepared once, with a draw of 0 that
// stands for no particular roll, and finish_attack then sets the roll.
std::vector<roll_detail> every_roll(const roster& r, const matchup& m) {
    const brannock::attack_result prepared = brannock::prepare_attack(attack_of(r, m, 0));
    std::vector<roll_detail> rolls;
    for (int k = 0; k < brannock::roll_count; ++k) {
        // A fresh copy for each roll, because finish_attack writes into the result it is given.
        brannock::attack_result rolled = prepared;
        brannock::finish_attack(rolled, k);
        rolls.push_back({roll_weight(k), rolled.damage, rolled.critical, rolled.final_factor});
    }
    return rolls;
}

}  // namespace

namespace {

// The characters, moves and weapons the filters name (-1: any).
struct chosen_names {
    int attacker, defender, move, weapon;
};

// Moves and weapons are looked up in the whole roster, not in the attacker's own lists. One that
// the attacker lacks therefore resolves here, and shows up later as an empty selection.
chosen_names chosen_by(const roster& r, const filters& f) {
    return {find_name(r.characters, f.attacker, "character"),
            find_name(r.characters, f.defender, "character"), find_name(r.moves, f.move, "move"),
            find_name(r.weapons, f.weapon, "weapon")};
}

// Counts repeats: a move listed twice counts twice, just as select's loops would push it twice.
std::uint64_t count_of(const std::vector<int>& list, int only) {
    return only < 0 ? list.size()
                    : static_cast<std::uint64_t>(std::count(list.begin(), list.end(), only));
}

// Multiplies list sizes instead of walking the matchups, and must let through exactly what
// select's loops do. With 3 characters of 4 moves and 2 weapons each and no filter, each attacker
// adds 2 * 4 * 2 = 16, so the count is 48.
std::uint64_t count_chosen(const roster& r, const chosen_names& n) {
    const auto characters = static_cast<int>(r.characters.size());
    std::uint64_t count = 0;
    for (int a = 0; a < characters; ++a) {
        if (n.attacker >= 0 && a != n.attacker) continue;
        // The attacker is not its own defender: all the others without a filter, otherwise one, or
        // none when the filter names the attacker itself. The subtraction cannot wrap, as the loop
        // runs only when there is a character.
        const std::uint64_t defenders =
            n.defender < 0 ? r.characters.size() - 1 : (n.defender != a ? 1 : 0);
        count += defenders * count_of(entry(r.characters, a).moves, n.move) *
                 count_of(entry(r.characters, a).weapons, n.weapon);
    }
    return count;
}

}  // namespace

namespace {

using matchup_key = std::tuple<int, int, int, int>;

// An item missing from the list gets the list's size, and so sorts after those it holds.
int place_in(const std::vector<int>& list, int item) {
    return static_cast<int>(std::find(list.begin(), list.end(), item) - list.begin());
}

// Matchups in the order select lists them: by attacker and defender, then
// moves and weapons as the attacker lists them.
std::vector<matchup> in_listed_order(const roster& r, const std::set<matchup_key>& given) {
    // The set is ordered by roster index, but moves and weapons must follow the attacker's own
    // lists, so the sort key holds their places there. For an attacker listing moves 7 and 2, move
    // 7 gets place 0 and comes before move 2, at place 1.
    std::vector<std::pair<matchup_key, matchup>> placed;
    for (const auto& [a, d, m, w] : given) {
        const character& c = entry(r.characters, a);
        placed.push_back({{a, d, place_in(c.moves, m), place_in(c.weapons, w)}, {a, d, m, w}});
    }
    std::sort(placed.begin(), placed.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<matchup> chosen;
    for (const auto& p : placed) chosen.push_back(p.second);
    return chosen;
}

// Pairs each fighter with those of the other side. A move used in several rounds, or a character
// fighting in several places, gives the same key again, and the set keeps one.
std::set<matchup_key> given_by(const roster& r, const fight& f) {
    const fight_setup s = set_up_fight(r, f);
    std::set<matchup_key> given;
    for (const fight_fighter& a : s.fighters)
        for (const fight_fighter& d : s.fighters) {
            // Only the attacker's weapon is tested: a fighter with a negative weapon index gives
            // no attacks but can still be a defender.
            if (a.hero == d.hero || a.weapon < 0) continue;
            for (int m : a.move)
                if (m >= 0) given.insert({a.character, d.character, m, a.weapon});
        }
    return given;
}

// The matchups the fights can give that the other filters let through.
std::vector<matchup> in_fights(const roster& r, const std::vector<std::string>& fights,
                               const chosen_names& n, std::uint64_t limit) {
    // One set for all the fights, so a matchup that two of them give counts once against the
    // limit. That is why the limit is tested after gathering and not before, as select does.
    std::set<matchup_key> given;
    for (const fight* chosen : select_fights(r, fights, true))
        for (const auto& [a, d, m, w] : given_by(r, *chosen))
            if ((n.attacker < 0 || a == n.attacker) && (n.defender < 0 || d == n.defender) &&
                (n.move < 0 || m == n.move) && (n.weapon < 0 || w == n.weapon))
                given.insert({a, d, m, w});
    if (given.size() > limit)
        throw past_limit(std::to_string(given.size()) + " matchups in the fights: more than the " +
                         std::to_string(limit) +
                         " one run takes; narrow them with --fight, --attacker, --defender, "
                         "--move or --weapon");
    if (given.empty())
        throw usage_error("no matchup fits: the fights give none that these filters let through");
    return in_listed_order(r, given);
}

}  // namespace

// Takes no filters and no limit, and a fight that gives no matchup is an empty list here, not an
// error.
std::vector<matchup> fight_matchups(const roster& r, const fight& f) {
    return in_listed_order(r, given_by(r, f));
}

std::vector<matchup> select_in_fights(const roster& r, const filters& f,
                                      const std::vector<std::string>& fights, std::uint64_t limit) {
    return in_fights(r, fights, chosen_by(r, f), limit);
}

std::uint64_t count_matchups(const roster& r, const filters& f) {
    return count_chosen(r, chosen_by(r, f));
}

std::vector<matchup> select(const roster& r, const filters& f, std::uint64_t limit) {
    const chosen_names n = chosen_by(r, f);
    const std::uint64_t count = count_chosen(r, n);
    // Tested before any memory is reserved, so a huge roster costs only the count.
    if (count > limit)
        throw past_limit(std::to_string(count) + " matchups: more than the " +
                         std::to_string(limit) +
                         " one run takes; narrow them with --attacker, --defender, --move or "
                         "--weapon");
    std::vector<matchup> chosen;
    chosen.reserve(static_cast<std::size_t>(count));
    for (int a = 0; a < static_cast<int>(r.characters.size()); ++a) {
        if (n.attacker >= 0 && a != n.attacker) continue;
        for (int d = 0; d < static_cast<int>(r.characters.size()); ++d) {
            if (d == a || (n.defender >= 0 && d != n.defender)) continue;
            for (int m : entry(r.characters, a).moves) {
                if (n.move >= 0 && m != n.move) continue;
                for (int w : entry(r.characters, a).weapons)
                    if (n.weapon < 0 || w == n.weapon) chosen.push_back({a, d, m, w});
            }
        }
    }
    const bool filtered = f.attacker || f.defender || f.move || f.weapon;
    // The messages go from the narrowest cause to the widest. The test for n.attacker >= 0
    // matters: two filters not given are both -1 and would otherwise look like one character named
    // twice.
    if (chosen.empty() && n.attacker >= 0 && n.attacker == n.defender)
        throw usage_error("a character never attacks itself");
    if (chosen.empty() && filtered)
        throw usage_error(
            "no matchup fits: no character of the roster attacks with these "
            "filters (a character fights only with the moves and weapons it "
            "lists)");
    if (chosen.empty())
        throw usage_error(
            "the roster has no matchup: it needs two characters, and one of them "
            "with a move and a weapon");
    return chosen;
}

// The pointers refer to the roster's own fights, so the roster must outlive them and its list of
// fights must not change meanwhile.
std::vector<const fight*> select_fights(const roster& r, const std::vector<std::string>& names,
                                        bool only) {
    std::vector<const fight*> chosen;
    for (const std::string& name : names) {
        const fight* f = &entry(r.fights, find_name(r.fights, name, "fight"));
        // Comparing addresses is enough, since a name resolves to the same entry each time; a
        // fight named twice keeps its first place.
        if (std::find(chosen.begin(), chosen.end(), f) == chosen.end()) chosen.push_back(f);
    }
    if (names.empty())
        for (const fight& f : r.fights) chosen.push_back(&f);
    // Reached only with no names given and no fights in the roster, since an unknown name has
    // already thrown. Without only, the caller gets an empty list.
    if (chosen.empty() && only) throw usage_error("the roster has no fight ([[fight]] tables)");
    return chosen;
}

namespace {

// One matchup's view; a failure names the matchup.
matchup_view work_out_one(const roster& r, const matchup& m, const matchup_work& what) {
    // Whatever standard exception is thrown, such as knock_out refusing too much work, leaves as a
    // usage_error; its original type is lost and only its text is kept.
    try {
        matchup_view v;
        v.m = m;
        v.odds = work_out(r, m, what.hits);
        if (what.rolls) v.rolls = every_roll(r, m);
        if (what.sequence > 0) v.sequence = opening_sequence(r, m, what.sequence);
        return v;
    } catch (const std::exception& e) {
        throw usage_error(level_name(entry(r.characters, m.attacker)) + " -> " +
                          level_name(entry(r.characters, m.defender)) + ", " +
                          entry(r.moves, m.move).name + ", " + entry(r.weapons, m.weapon).name +
                          ": " + e.what());
    }
}

// The threads for so many matchups: one for every 64 at most. A long
// opening sequence makes each matchup's view and text large (some 200 bytes
// an attack): fewer of them are worked on at once then.
unsigned threads_for(std::size_t matchups, const matchup_work& what, unsigned threads) {
    // Allows 1 MiB for a matchup plus 256 bytes for each attack of its sequence, within 256 MiB in
    // all. Without a sequence 256 fit at once; with 100,000 attacks each takes 26,648,576 bytes
    // and 10 fit.
    const std::uint64_t each =
        (std::uint64_t{1} << 20) +
        std::uint64_t{256} * static_cast<std::uint64_t>(std::max(0, what.sequence));
    const std::uint64_t at_once = std::max<std::uint64_t>(1, (std::uint64_t{256} << 20) / each);
    // 100 matchups give 100 / 64 + 1 = 2 threads at most. The outer max keeps one thread even when
    // threads is 0.
    return static_cast<unsigned>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>({threads, matchups / 64 + 1, at_once})));
}

}  // namespace

// Each matchup is independent of the others: shared out over the cores.
std::vector<matchup_view> work_out_all(const roster& r, std::span<const matchup> chosen,
                                       const matchup_work& what, unsigned threads) {
    // Sized beforehand so that each task writes only its own element: the threads need no lock,
    // and the views keep the order of chosen.
    std::vector<matchup_view> views(chosen.size());
    worker_pool pool(threads_for(chosen.size(), what, threads), "matchups");
    pool.run(chosen.size(), [&](std::size_t i) { views[i] = work_out_one(r, chosen[i], what); });
    return views;
}

void work_out_each(const roster& r, std::span<const matchup> chosen, const matchup_work& what,
                   unsigned threads, const matchup_show& show, const matchup_take& take) {
    worker_pool pool(threads_for(chosen.size(), what, threads), "matchups");
    // show is called inside the work on each matchup, so it must bear being called from several
    // threads at once.
    run_in_batches<shown_matchup>(
        pool, chosen.size(), {batch_matchups, batch_bytes},
        [&](std::size_t i, shown_matchup& shown) {
            const matchup_view v = work_out_one(r, chosen[i], what);
            // The two ends are enough: saturated values are the limits of the var range, so any
            // saturated roll is also the lowest or the highest damage.
            shown.saturates = saturated(v.odds.damage_min) || saturated(v.odds.damage_max);
            if (show) shown.text = show(i, v);
            // The text's size is what the batch counts towards batch_bytes.
            return batch_step{shown.text.size()};
        },
        [&](std::size_t first, std::span<shown_matchup> batch) {
            for (std::size_t k = 0; k < batch.size(); ++k) take(first + k, batch[k]);
        });
}

}  // namespace tarnvale_balance
