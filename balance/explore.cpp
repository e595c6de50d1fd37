/*
 * Turns the names given as filters into roster indices, lists the matchups or fights they select,
 * and works out the chosen matchups on several threads. The indices in a matchup refer to the
 * roster's own lists, so the same roster must be passed to select and to work_out_all. Bad names
 * and empty selections end in a usage_error with a message for the user, and a failure while
 * working out a matchup is turned into one that names the matchup.
 */
#include "explore.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>
#include <thread>

namespace tarnvale_balance {

std::string level_name(const character& c) {
    return c.name + " (" + c.level.text + ")";
}

namespace {

// Returns the index of the first item with the name, or -1 when no name was given, which callers
// read as "no restriction". An unknown name throws and never yields -1; the message lists the
// names that exist.
template <class T>
int find_name(const std::vector<T>& list, const std::optional<std::string>& name,
              const char* kind) {
    if (!name) return -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == *name) return static_cast<int>(i);
    std::string known;
    for (const T& item : list) known += (known.empty() ? "" : ", ") + item.name;
    throw usage_error("no " + std::string(kind) + " named '" + *name + "' in the roster (" + kind +
                      "s: " + (known.empty() ? "none" : known) + ")");
}

// The preparation is shared by all rolls and done once. finish_attack writes into the attack it is
// given, so each roll starts from a fresh copy; entry k of the result is roll k.
std::vector<roll_detail> every_roll(const roster& r, const matchup& m) {
    const brannock::attack_result prepared = brannock::prepare_attack(attack_of(r, m, 0));
    std::vector<roll_detail> rolls;
    for (int k = 0; k < brannock::roll_count; ++k) {
        brannock::attack_result rolled = prepared;
        brannock::finish_attack(rolled, k);
        rolls.push_back({roll_weight(k), rolled.damage, rolled.critical, rolled.final_factor});
    }
    return rolls;
}

}  // namespace

std::vector<matchup> select(const roster& r, const filters& f) {
    // Names are resolved before anything is matched, so a misspelt one is reported as such and not
    // as an empty selection.
    const int attacker = find_name(r.characters, f.attacker, "character");
    const int defender = find_name(r.characters, f.defender, "character");
    const int move = find_name(r.moves, f.move, "move");
    const int weapon = find_name(r.weapons, f.weapon, "weapon");
    std::vector<matchup> chosen;
    for (int a = 0; a < static_cast<int>(r.characters.size()); ++a) {
        if (attacker >= 0 && a != attacker) continue;
        for (int d = 0; d < static_cast<int>(r.characters.size()); ++d) {
            // A character is never paired with itself: three characters with two moves and one
            // weapon each give 3 * 2 * 2 * 1 = 12 matchups.
            if (d == a || (defender >= 0 && d != defender)) continue;
            for (int m : r.characters[a].moves) {
                if (move >= 0 && m != move) continue;
                for (int w : r.characters[a].weapons)
                    if (weapon < 0 || w == weapon) chosen.push_back({a, d, m, w});
            }
        }
    }
    const bool filtered = f.attacker || f.defender || f.move || f.weapon;
    // The check on attacker >= 0 is needed because two absent filters are both -1 and would
    // compare equal. The tests run from the most specific message to the most general.
    if (chosen.empty() && attacker >= 0 && attacker == defender)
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

std::vector<const fight*> select_fights(const roster& r, const std::vector<std::string>& names,
                                        bool only) {
    std::vector<const fight*> chosen;
    for (const std::string& name : names) {
        // The name is always present here, so find_name returns a valid index or throws. The
        // pointers refer into r.fights and hold only while that vector lives unchanged.
        const fight* f = &r.fights[find_name(r.fights, name, "fight")];
        // A fight named twice is kept once, at its first place.
        if (std::find(chosen.begin(), chosen.end(), f) == chosen.end()) chosen.push_back(f);
    }
    if (names.empty())
        for (const fight& f : r.fights) chosen.push_back(&f);
    if (chosen.empty() && only) throw usage_error("the roster has no fight ([[fight]] tables)");
    return chosen;
}

// Each matchup is independent of the others: shared out over the cores.
std::vector<matchup_view> work_out_all(const roster& r, const std::vector<matchup>& chosen,
                                       int hits, bool rolls, int sequence, unsigned threads) {
    // Sized up front so that each thread writes only the element it claimed; the views follow the
    // order of chosen, whichever thread did the work.
    std::vector<matchup_view> views(chosen.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
        // failed is tested before next++ claims an index, so a thread that sees a failure takes no
        // further matchup; those already begun run to their end.
        for (std::size_t i; !failed && (i = next++) < chosen.size();) {
            try {
                matchup_view& v = views[i];
                v.m = chosen[i];
                v.odds = work_out(r, v.m, hits);
                if (rolls) v.rolls = every_roll(r, v.m);
                if (sequence > 0) v.sequence = opening_sequence(r, v.m, sequence);
            } catch (const std::exception& e) {
                // exchange lets just one thread through to write failure, which has no lock. The
                // failure kept is the first one to get here, not necessarily that of the lowest
                // index.
                if (!failed.exchange(true)) {
                    const matchup& m = chosen[i];
                    failure = std::make_exception_ptr(usage_error(
                        level_name(r.characters[m.attacker]) + " -> " +
                        level_name(r.characters[m.defender]) + ", " + r.moves[m.move].name + ", " +
                        r.weapons[m.weapon].name + ": " + e.what()));
                }
            }
        }
    };
    // Small jobs get fewer threads, at most one more than the full groups of 64: 100 matchups use
    // up to 2 and 63 use 1. A request for 0 threads still gives 1.
    threads =
        std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(chosen.size() / 64 + 1)));
    {
        // A thread the system cannot make (no room for one more stack) is
        // no failure: the ones there are share the matchups. Each joins
        // when the pool ends, also while an exception passes.
        std::vector<std::jthread> pool;
        // Counting starts at 1 for the calling thread, so when a start fails, t is the number of
        // threads that share the work.
        for (unsigned t = 1; t < threads; ++t) {
            try {
                // Each thread gets its own copy of the lambda, but its captures are references, so
                // all copies draw from the same counter.
                pool.emplace_back(work);
            } catch (const std::exception& e) {
                std::cerr << "tarnvale-balance: note: " << t << " of " << threads
                          << " threads could be started (" << e.what()
                          << "); the matchups are shared over " << t << "\n";
                break;
            }
        }
        work();
    }
    // Read only after the block above has joined the threads, so no thread can still be writing
    // failure or views.
    if (failure) std::rethrow_exception(failure);
    return views;
}

}  // namespace tarnvale_balance
