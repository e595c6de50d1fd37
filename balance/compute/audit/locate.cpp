#include "compute/audit/locate.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#include "brannock_rules/attack.h"
#include "compute/worker_pool.h"

namespace tarnvale_balance {
namespace {

using brannock::draw_count;
using brannock::generator_draw;
using brannock::generator_next;
using brannock::generator_start;
using brannock::roll_count;

int roll_of(std::uint32_t state) {
    return brannock::roll_of_draw(generator_draw(state));
}

// One draw is state -> a * state + c; n draws are state -> A * state + C,
// and the constants of 2n draws follow from those of n.
struct jump {
    std::uint32_t a, c;
};
jump one_draw() {
    return {brannock::generator_multiplier, brannock::generator_increment};
}
jump doubled(jump j) {
    return {j.a * j.a, j.c * (j.a + 1)};
}

constexpr std::uint64_t period = std::uint64_t{1} << 32;
// Every stretch of draws comes twice in the period, 2^31 draws apart: the
// places a searched stretch could be.
constexpr double stretches = 2147483648.0;

// Whether rolls[0..count) follow the state that drew the roll before them,
// each within longest_gap draws of the one before; every way is tried.
bool follows(std::uint32_t state, const int* rolls, int count) {
    if (count == 0) return true;
    for (int j = 1; j <= longest_gap; ++j) {
        state = generator_next(state);
        if (roll_of(state) == rolls[0] && follows(state, rolls + 1, count - 1)) return true;
    }
    return false;
}

// Every state whose draw gives rolls[0] and whose next draws give the rest,
// of those with bit 31 clear. A state's draw is its bits 16 to 30, and bit
// 31 reaches no other bit of the next state, so a state and its twin with
// bit 31 flipped draw the same numbers for ever, 2^31 draws apart: the
// twin of each state found fits as well. For each draw with this remainder
// by 1000 (32 or 33 of them) the 65,536 states that share the draw are
// followed; every other state draws another roll. The blocks of states are
// shared over the threads.
std::vector<std::uint32_t> states_drawing(const std::vector<int>& rolls, unsigned threads) {
    std::vector<std::uint32_t> high_halves;
    for (int draw = rolls[0]; draw < static_cast<int>(draw_count); draw += roll_count)
        high_halves.push_back(static_cast<std::uint32_t>(draw));
    constexpr std::uint32_t piece = 4096;
    const std::size_t pieces = high_halves.size() * (65536 / piece);
    std::mutex found_lock;
    std::vector<std::uint32_t> found;
    const int rest = static_cast<int>(rolls.size()) - 1;
    worker_pool pool(std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(pieces))),
                     "generator's states");
    pool.run(pieces, [&](std::size_t p) {
        std::vector<std::uint32_t> mine;
        const std::uint32_t base = high_halves[p / (65536 / piece)] << 16 |
                                   static_cast<std::uint32_t>(p % (65536 / piece)) * piece;
        for (std::uint32_t low = 0; low < piece; ++low)
            if (follows(base | low, rolls.data() + 1, rest)) mine.push_back(base | low);
        if (mine.empty()) return;
        const std::lock_guard<std::mutex> hold(found_lock);
        found.insert(found.end(), mine.begin(), mine.end());
    });
    std::sort(found.begin(), found.end());
    return found;
}

// A state placed at an attack of the sequence.
struct place {
    std::uint32_t state;
    std::uint64_t attack;
};

// The place some draws after (or, negative, before) another.
place moved(place p, std::int64_t draws) {
    return {state_after(p.state, static_cast<std::uint64_t>(draws) & (period - 1)),
            static_cast<std::uint64_t>(static_cast<std::int64_t>(p.attack) + draws)};
}

// The chance of a roll at one given draw: its weight in the draws.
double roll_chance(int roll) {
    return static_cast<double>(brannock::roll_weight(roll)) / draw_count;
}

// A chance as a double and a power of two, so that the product of a long
// log's chances does not underflow; only exact operations besides * and /.
// Its value is 0 below 2^-997 (about 10^-300), far past any chance that
// matters, and never a number too small for a double's full precision.
struct small_chance {
    double fraction = 1;
    long twos = 0;
    void times(double x) {
        int e = 0;
        fraction = std::frexp(fraction * x, &e);
        twos += e;
    }
    double value() const { return twos < -996 ? 0 : std::ldexp(fraction, static_cast<int>(twos)); }
};

// n choose k, times into c, a factor at a time.
void times_choose(small_chance& c, std::uint64_t n, std::uint64_t k) {
    k = std::min(k, n - k);
    for (std::uint64_t j = 1; j <= k; ++j)
        c.times(static_cast<double>(n - k + j) / static_cast<double>(j));
}

// How each roll of a stretch is placed.
enum class placed_by : std::uint8_t {
    none,      // out of place
    in_order,  // at the draw after the one before, or after a gap
    claimed,   // at an attack near its place that no other account has: out of order
    repeat,    // the same lines as an account just before it
};
struct placing {
    placed_by by = placed_by::none;
    std::uint64_t attack = 0;
    std::size_t repeats = 0;  // the roll index it repeats
};

// Where a stretch is followed from: a new game's start, the place where
// the stretch before it stopped (each a single place tried), or a state
// searched for among all of them.
enum class origin : std::uint8_t { start, carried_on, searched };

// Rolls [first, end) followed from one place.
struct stretch {
    std::size_t first = 0, end = 0;
    std::vector<placing> at;  // at[i - first]
    origin from = origin::start;
    // The place before the first account: its attack and account.
    std::uint64_t origin_attack = 0, origin_account = 0;
    std::uint64_t placed = 0, skipped = 0;
    evidence strength;
    placing& of(std::size_t i) {
        if (at.size() <= i - first) at.resize(i - first + 1);
        return at[i - first];
    }
    placing of(std::size_t i) const { return i - first < at.size() ? at[i - first] : placing{}; }
};

// Consecutive rolls placed neither in order nor into a hole behind them
// that end a stretch: the accounts after them are another stretch's.
constexpr int stretch_break = 4;

// The nearest draw after p, within longest_gap, that gives the roll.
std::optional<place> next_with(place p, int roll) {
    for (int j = 1; j <= longest_gap; ++j) {
        p = {generator_next(p.state), p.attack + 1};
        if (roll_of(p.state) == roll) return p;
    }
    return std::nullopt;
}

// Draws past its place that an account confirming another's place may lie,
// and the log's last account with no roll after it to confirm its own: a
// roll drawn at random is that near with a chance of about 1 in 200.
constexpr std::uint64_t confirm_reach = 4;

// Whether the rolls after rolls[i] (two, or the one the log has) follow a
// place p for it, `beyond` draws past the one due, each within
// confirm_reach draws of its own due draw. With none after it, only a place
// that near the one due is.
bool confirmed(place p, const std::vector<logged_roll>& rolls, std::size_t i,
               std::uint64_t beyond) {
    if (i + 1 >= rolls.size()) return beyond <= confirm_reach;
    for (std::size_t k = i + 1; k < std::min(rolls.size(), i + 3); ++k) {
        place q = moved(p, static_cast<std::int64_t>(rolls[k].account - rolls[k - 1].account));
        std::uint64_t off = 0;
        while (roll_of(q.state) != rolls[k].roll && off < confirm_reach) {
            q = {generator_next(q.state), q.attack + 1};
            ++off;
        }
        if (roll_of(q.state) != rolls[k].roll) return false;
        p = q;
    }
    return true;
}

// Follows rolls from index `from` on, after `last`, the place of account
// `last_account` (for a new game, the start state before its first
// account). Each account took the draw after the one before it, so an
// account's place is the last placed one's and as many draws as accounts
// since; there its roll is placed. Otherwise, in turn: at a draw before it
// that the accounts between left (an account between that took no draw)
// or after it (a gap), if the next rolls follow there; as a repeat of an
// account just before it with the same lines; or out of order, at an
// attack near its place that no other account has. An account whose roll
// is none of these is out of place: it took its draw, and the place goes
// on from the accounts around it.
void follow(const std::vector<logged_roll>& rolls, stretch& s, std::size_t from, place last,
            std::uint64_t last_account) {
    std::unordered_map<std::uint64_t, std::size_t> held;  // attack -> roll index
    std::uint64_t highest = last.attack;
    for (std::size_t i = s.first; i < from; ++i)
        if (s.of(i).by == placed_by::in_order || s.of(i).by == placed_by::claimed) {
            held[s.of(i).attack] = i;
            highest = std::max(highest, s.of(i).attack);
        }
    const auto take = [&](std::size_t i, placed_by by, std::uint64_t attack) {
        const auto was = held.find(attack);
        if (was != held.end()) s.of(was->second) = placing{};  // a claim the account of it ends
        held[attack] = i;
        s.of(i) = {by, attack, 0};
        highest = std::max(highest, attack);
    };
    int misses = 0;
    std::size_t kept = from;  // one past the last roll the stretch keeps
    for (std::size_t i = from; i < rolls.size(); ++i) {
        const logged_roll& r = rolls[i];
        s.of(i) = placing{};
        const std::uint64_t since = r.account - last_account;
        const place due = since == 1 ? place{generator_next(last.state), last.attack + 1}
                                     : moved(last, static_cast<std::int64_t>(since));
        std::optional<place> in_order;
        if (roll_of(due.state) == r.roll) {
            in_order = due;
        } else {
            for (place q = last; !in_order && q.attack + 1 < due.attack;) {
                q = {generator_next(q.state), q.attack + 1};
                if (roll_of(q.state) == r.roll && confirmed(q, rolls, i, 0)) in_order = q;
            }
            for (place q = due; !in_order && q.attack < due.attack + longest_gap;) {
                q = {generator_next(q.state), q.attack + 1};
                if (roll_of(q.state) == r.roll && confirmed(q, rolls, i, q.attack - due.attack))
                    in_order = q;
            }
        }
        if (in_order) {
            take(i, placed_by::in_order, in_order->attack);
            last = *in_order;
            last_account = r.account;
            misses = 0;
            kept = i + 1;
            continue;
        }
        bool repeated = false;
        for (std::size_t j = i;
             j-- > std::max(s.first, i >= disorder_reach ? i - disorder_reach : 0);)
            if ((s.of(j).by == placed_by::in_order || s.of(j).by == placed_by::claimed) &&
                rolls[j].digest == r.digest && rolls[j].roll == r.roll) {
                s.of(i) = {placed_by::repeat, s.of(j).attack, j};
                repeated = true;
                break;
            }
        // A run of repeats is a game started again with the same attacks: it
        // ends the stretch as other rolls placed nowhere do.
        if (repeated) {
            if (++misses == stretch_break) break;
            continue;
        }
        // The nearest attack to its place with its roll that no account has.
        const auto off = [&](std::uint64_t a) {
            return a > due.attack ? a - due.attack : due.attack - a;
        };
        std::optional<std::uint64_t> claim;
        // Not before the place followed from: those attacks are the stretch
        // before's.
        const std::int64_t back = std::min<std::int64_t>(
            disorder_reach, static_cast<std::int64_t>(due.attack - s.origin_attack) - 1);
        for (place q = moved(due, -back); q.attack <= due.attack + disorder_reach;
             q = {generator_next(q.state), q.attack + 1}) {
            if (roll_of(q.state) != r.roll || held.count(q.attack) != 0) continue;
            if (!claim || off(q.attack) < off(*claim)) claim = q.attack;
        }
        if (claim) {
            const bool behind = *claim < highest;
            take(i, placed_by::claimed, *claim);
            if (behind) {
                misses = 0;
                kept = i + 1;
                continue;
            }
        }
        if (++misses == stretch_break) break;
    }
    // Rolls after the last one kept belong to what follows.
    s.end = misses == stretch_break ? kept : rolls.size();
    s.at.resize(s.end - s.first);
}

// The draws a stretch skips: between attacks next to each other among those
// placed, the draws that no account between them took.
std::uint64_t skipped_draws(const std::vector<logged_roll>& rolls, const stretch& s) {
    std::vector<std::pair<std::uint64_t, std::size_t>> by_attack;
    // with_attack[k]: the rolls before rolls[s.first + k] that have an attack.
    std::vector<std::size_t> with_attack(s.end - s.first + 1, 0);
    for (std::size_t i = s.first; i < s.end; ++i) {
        const bool placed = s.of(i).by == placed_by::in_order || s.of(i).by == placed_by::claimed;
        with_attack[i - s.first + 1] = with_attack[i - s.first] + (placed ? 1 : 0);
        if (placed) by_attack.push_back({s.of(i).attack, i});
    }
    std::sort(by_attack.begin(), by_attack.end());
    std::uint64_t skipped = 0;
    for (std::size_t k = 1; k < by_attack.size(); ++k) {
        const auto [a, i] = by_attack[k - 1];
        const auto [b, j] = by_attack[k];
        if (b <= a + 1) continue;
        std::uint64_t missing = b - a - 1;
        if (j > i) {
            // Accounts between that have no attack of their own took these.
            const std::uint64_t placed_between =
                with_attack[j - s.first] - with_attack[i + 1 - s.first];
            const std::uint64_t took = rolls[j].account - rolls[i].account - 1 - placed_between;
            missing = missing > took ? missing - took : 0;
        }
        skipped += missing;
    }
    return skipped;
}

// The chance that rolls drawn at random fit a place as well as these do:
// which accounts are out of place, how the draws skipped fall between the
// rolls in order (and, from a single place tried, before the first), and
// each roll's chance at its draw (an account out of order could have been
// any of the draws around its place); and the places of the log where the
// stretch might have begun, each tried. A place searched for could have
// been any of the 2^31 stretches of draws.
void weigh(const std::vector<logged_roll>& rolls, stretch& s) {
    std::uint64_t in_order = 0, claimed = 0, out = 0;
    std::optional<std::size_t> first_in_order;
    small_chance c;
    for (std::size_t i = s.first; i < s.end; ++i) {
        const placing p = s.of(i);
        if (p.by == placed_by::in_order) {
            ++in_order;
            c.times(roll_chance(rolls[i].roll));
            if (!first_in_order) first_in_order = i;
        } else if (p.by == placed_by::claimed) {
            ++claimed;
            c.times((2 * disorder_reach + 1) * roll_chance(rolls[i].roll));
        } else {
            ++out;
        }
    }
    s.placed = in_order + claimed;
    s.skipped = skipped_draws(rolls, s);
    std::uint64_t spread = s.skipped;
    std::uint64_t parts = in_order > 0 ? in_order - 1 : 0;
    if (s.from != origin::searched && first_in_order) {
        const std::uint64_t due =
            s.origin_attack + (rolls[*first_in_order].account - s.origin_account);
        const std::uint64_t attack = s.of(*first_in_order).attack;
        spread += attack > due ? attack - due : 0;
        ++parts;
    }
    times_choose(c, s.end - s.first, out);
    times_choose(c, spread + parts, parts);
    // Tried at every place of the log where a stretch may begin.
    c.times(static_cast<double>(rolls.size()));
    if (s.from == origin::searched) c.times(stretches);
    s.strength.chance_by_luck = s.placed == 0 ? 1 : std::min(1.0, c.value());
}

// The stretch from rolls[first] on that follows `last`, the place of
// account last_account: a new game's start, or the last place of the
// stretch before.
stretch followed_from(const std::vector<logged_roll>& rolls, std::size_t first, origin from,
                      place last, std::uint64_t last_account) {
    stretch s;
    s.first = first;
    s.from = from;
    s.origin_attack = last.attack;
    s.origin_account = last_account;
    follow(rolls, s, first, last, last_account);
    weigh(rolls, s);
    return s;
}

stretch new_game(const std::vector<logged_roll>& rolls, std::size_t first) {
    return followed_from(rolls, first, origin::start, {generator_start, 0},
                         rolls[first].account - 1);
}

// The stretch of a state found for rolls[anchor], followed from there and
// back to rolls[first], each account before it at the draw before the next
// one's (a place searched for is taken only where the rolls follow it
// exactly).
stretch searched(const std::vector<logged_roll>& rolls, std::size_t first, std::size_t anchor,
                 place p) {
    stretch s;
    s.first = first;
    s.from = origin::searched;
    s.of(anchor) = {placed_by::in_order, p.attack, 0};
    follow(rolls, s, anchor + 1, p, rolls[anchor].account);
    place next = p;
    std::uint64_t next_account = rolls[anchor].account;
    for (std::size_t i = anchor; i-- > first;) {
        const std::uint64_t d = next_account - rolls[i].account;
        if (next.attack <= d) break;
        const place q = moved(next, -static_cast<std::int64_t>(d));
        if (roll_of(q.state) != rolls[i].roll) continue;
        s.of(i) = {placed_by::in_order, q.attack, 0};
        next = q;
        next_account = rolls[i].account;
    }
    weigh(rolls, s);
    return s;
}

// More rolls placed, then fewer draws skipped.
bool same_score(const stretch& x, const stretch& y) {
    return x.placed == y.placed && x.skipped == y.skipped;
}
bool better(const stretch& x, const stretch& y) {
    return x.placed > y.placed || (x.placed == y.placed && x.skipped < y.skipped);
}

std::uint64_t first_attack(const stretch& s) {
    std::uint64_t a = 0;
    for (const placing& p : s.at)
        if (p.by == placed_by::in_order || p.by == placed_by::claimed)
            a = a == 0 ? p.attack : std::min(a, p.attack);
    return a;
}

std::vector<int> rolls_from(const std::vector<logged_roll>& rolls, std::size_t anchor) {
    std::vector<int> window;
    for (std::size_t i = anchor; i < rolls.size() && window.size() < rolls_to_single_out; ++i)
        window.push_back(rolls[i].roll);
    return window;
}

}  // namespace

std::uint32_t state_after(std::uint32_t state, std::uint64_t draws) {
    jump j = one_draw();
    for (; draws != 0; draws >>= 1, j = doubled(j))
        if (draws & 1) state = j.a * state + j.c;
    return state;
}

// The draws' count bit by bit from the lowest: the low n bits of the states
// repeat every 2^n draws and no sooner (the generator has the full period,
// brannock_rules/generator.h), so jumping 2^n draws keeps the low n bits
// and changes bit n.
std::uint32_t draws_between(std::uint32_t from, std::uint32_t to) {
    std::uint32_t draws = 0;
    jump j = one_draw();
    for (int bit = 0; bit < 32; ++bit, j = doubled(j)) {
        if (((from ^ to) >> bit & 1) == 0) continue;
        from = j.a * from + j.c;
        draws |= 1u << bit;
    }
    return draws;
}

std::uint64_t attack_of_state(std::uint32_t state) {
    const std::uint32_t n = draws_between(generator_start, state);
    return n == 0 ? period : n;
}

bool location::found_anything() const {
    if (!singled_out() || games.size() > 1 || !out_of_place.empty()) return true;
    return std::any_of(games.begin(), games.end(),
                       [](const located_game& g) { return !g.gaps.empty(); });
}

namespace {

// Of a state and its twin, the one drawn first from the start state.
place earlier_twin(std::uint32_t state) {
    const place p{state, attack_of_state(state)};
    const place twin{state ^ 0x80000000u, attack_of_state(state ^ 0x80000000u)};
    return twin.attack < p.attack ? twin : p;
}

// The best stretch of a state searched for at rolls[first] (or at one of the
// next few, when the first are out of place), and how many fit as well.
struct search_result {
    stretch best;
    std::vector<std::uint64_t> tied;  // first attacks of those that fit as well, a few
};
constexpr std::size_t anchors_tried = 4;
constexpr std::size_t candidates_named = 5;

// The draws a window's rolls skip when each is taken at the nearest draw
// that gives it: how well a state found fits them.
std::uint64_t window_skips(std::uint32_t state, const std::vector<int>& window) {
    std::uint64_t skipped = 0;
    place p{state, 0};
    for (std::size_t k = 1; k < window.size(); ++k) {
        const std::optional<place> q = next_with(p, window[k]);
        if (!q) return ~std::uint64_t{0};
        skipped += q->attack - p.attack - 1;
        p = *q;
    }
    return skipped;
}

// The states followed through the whole log, of those a short log's
// window finds (with three rolls, some 40,000 states fit with gaps): the
// ones whose window skips least.
constexpr std::size_t states_followed = 64;

std::optional<search_result> search(const std::vector<logged_roll>& rolls, std::size_t first,
                                    unsigned threads) {
    for (std::size_t anchor = first; anchor < std::min(rolls.size(), first + anchors_tried);
         ++anchor) {
        const std::vector<int> window = rolls_from(rolls, anchor);
        std::vector<std::uint32_t> states = states_drawing(window, threads);
        if (states.empty()) continue;
        std::uint64_t fitting_best = 0;  // states whose window skips least, of all found
        if (states.size() > states_followed) {
            std::vector<std::pair<std::uint64_t, std::uint32_t>> ranked;
            for (std::uint32_t state : states)
                ranked.push_back({window_skips(state, window), state});
            std::sort(ranked.begin(), ranked.end());
            for (const auto& r : ranked)
                if (r.first == ranked.front().first) ++fitting_best;
            states.clear();
            for (std::size_t k = 0; k < states_followed; ++k) states.push_back(ranked[k].second);
        }
        std::optional<search_result> found;
        std::uint64_t ties = 0;
        for (std::uint32_t state : states) {
            stretch s = searched(rolls, first, anchor, earlier_twin(state));
            if (found && same_score(s, found->best)) {
                ++ties;
                if (found->tied.size() < candidates_named) found->tied.push_back(first_attack(s));
                if (first_attack(s) < first_attack(found->best)) std::swap(s, found->best);
            } else if (!found || better(s, found->best)) {
                ties = 1;
                found = search_result{std::move(s), {}};
                found->tied.push_back(first_attack(found->best));
            }
        }
        std::sort(found->tied.begin(), found->tied.end());
        found->best.strength.states_that_fit = std::max(ties, fitting_best);
        return found;
    }
    return std::nullopt;
}

constexpr int searches_at_most = 8;

bool has_attack(const placing& p) {
    return p.by == placed_by::in_order || p.by == placed_by::claimed;
}

// The accounts next to each other whose attacks are not in the log's order:
// a cut falls after an account when every attack before it comes before
// every attack after it. Each part of more than one placed account is a
// disorder, as (first, last) indexes into order.
std::vector<std::pair<std::size_t, std::size_t>> disordered_parts(
    const std::vector<std::uint64_t>& attacks) {
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    const std::size_t n = attacks.size();
    std::vector<std::uint64_t> lowest_after(n + 1, ~std::uint64_t{0});
    for (std::size_t k = n; k-- > 0;) lowest_after[k] = std::min(lowest_after[k + 1], attacks[k]);
    std::uint64_t highest = 0;
    std::size_t start = 0;
    for (std::size_t k = 0; k < n; ++k) {
        highest = std::max(highest, attacks[k]);
        if (highest >= lowest_after[k + 1]) continue;
        if (k > start) parts.push_back({start, k});
        start = k + 1;
    }
    return parts;
}

}  // namespace

std::optional<location> locate_rolls(const std::vector<logged_roll>& rolls, unsigned threads) {
    if (rolls.empty()) return std::nullopt;
    // The log as stretches, each a new game's start (tried first), the
    // stretch before carried on past accounts that are not its, or a place
    // searched for.
    std::vector<stretch> stretches_found;
    std::optional<search_result> unsure;  // the first rolls', when nothing singles them out
    bool any_state = false;
    int searches = 0;
    for (std::size_t i = 0; i < rolls.size();) {
        stretch fresh = new_game(rolls, i);
        if (!stretches_found.empty()) {
            // The stretch before, carried on past accounts that are not its:
            // taken unless a new game's start places more (the accounts go
            // back to it).
            const stretch& before = stretches_found.back();
            std::optional<std::size_t> last;
            for (std::size_t k = before.end; k-- > before.first;)
                if (before.of(k).by == placed_by::in_order) {
                    last = k;
                    break;
                }
            if (last) {
                const std::uint64_t a = before.of(*last).attack;
                stretch on =
                    followed_from(rolls, i, origin::carried_on,
                                  {state_after(generator_start, a), a}, rolls[*last].account);
                if (on.strength.singled_out() &&
                    !(fresh.strength.singled_out() && better(fresh, on)))
                    fresh = std::move(on);
            }
        }
        if (fresh.strength.singled_out()) {
            any_state = true;
            i = fresh.end;
            stretches_found.push_back(std::move(fresh));
            continue;
        }
        std::optional<search_result> found;
        if (searches < searches_at_most) {
            ++searches;
            found = search(rolls, i, threads);
        }
        if (found) any_state = true;
        if (found && found->best.strength.singled_out()) {
            i = found->best.end;
            stretches_found.push_back(std::move(found->best));
            continue;
        }
        if (found && stretches_found.empty() && !unsure) unsure = std::move(found);
        // These rolls are placed nowhere; the next are tried afresh.
        i += std::max<std::size_t>(1, std::min<std::size_t>(stretch_break, rolls.size() - i));
    }
    if (!any_state && stretches_found.empty()) return std::nullopt;
    location l;
    l.rolls = rolls.size();
    if (stretches_found.empty()) {
        l.strength = unsure->best.strength;
        l.candidates = unsure->tied;
        return l;
    }

    // Every roll's place, and the game of each: a stretch from the start
    // state begins a game (the first stretch begins the first game whatever
    // it is); rolls between stretches go with the game before.
    std::vector<placing> at(rolls.size());
    std::vector<std::size_t> game_of(rolls.size(), 0);
    std::vector<std::size_t> game_first_roll;
    std::vector<const stretch*> game_stretch;
    for (std::size_t k = 0; k < stretches_found.size(); ++k) {
        const stretch& s = stretches_found[k];
        if (k == 0 || s.from == origin::start) {
            game_first_roll.push_back(k == 0 ? 0 : s.first);
            game_stretch.push_back(&s);
        }
        for (std::size_t i = s.first; i < s.end; ++i) at[i] = s.of(i);
    }
    for (std::size_t g = 0, i = 0; i < rolls.size(); ++i) {
        while (g + 1 < game_first_roll.size() && game_first_roll[g + 1] <= i) ++g;
        game_of[i] = g;
    }

    // An account placed at an attack already placed, with the same lines,
    // repeats it; an account claimed out of order that is in order after
    // all is out of place (only the order of accounts around it says that
    // its draw is there).
    for (std::size_t g = 0; g < game_first_roll.size(); ++g) {
        const std::size_t from = game_first_roll[g];
        const std::size_t to =
            g + 1 < game_first_roll.size() ? game_first_roll[g + 1] : rolls.size();
        std::map<std::uint64_t, std::size_t> first_at;
        for (std::size_t i = from; i < to; ++i) {
            if (!has_attack(at[i])) continue;
            const auto [it, added] = first_at.try_emplace(at[i].attack, i);
            if (!added && rolls[it->second].digest == rolls[i].digest)
                at[i] = {placed_by::repeat, at[i].attack, it->second};
        }
        std::vector<std::size_t> order;
        std::vector<std::uint64_t> attacks;
        for (std::size_t i = from; i < to; ++i)
            if (has_attack(at[i])) {
                order.push_back(i);
                attacks.push_back(at[i].attack);
            }
        std::vector<bool> in_part(order.size(), false);
        for (const auto& [a, b] : disordered_parts(attacks))
            for (std::size_t k = a; k <= b; ++k) in_part[k] = true;
        for (std::size_t k = 0; k < order.size(); ++k)
            if (!in_part[k] && at[order[k]].by == placed_by::claimed) at[order[k]] = placing{};

        located_game game;
        game.from_start = game_stretch[g]->from == origin::start;
        game.strength = game_stretch[g]->strength;
        order.clear();
        attacks.clear();
        for (std::size_t i = from; i < to; ++i)
            if (has_attack(at[i])) {
                order.push_back(i);
                attacks.push_back(at[i].attack);
            }
        if (order.empty()) continue;
        game.first_account = rolls[order.front()].account;
        game.first_line = rolls[order.front()].line;
        game.last_account = rolls[order.back()].account;
        game.first_attack = *std::min_element(attacks.begin(), attacks.end());
        game.last_attack = *std::max_element(attacks.begin(), attacks.end());

        for (const auto& [a, b] : disordered_parts(attacks)) {
            disorder d;
            d.first_account = rolls[order[a]].account;
            d.first_line = rolls[order[a]].line;
            d.last_account = rolls[order[b]].account;
            for (std::size_t k = a; k <= b; ++k) {
                d.attacks.push_back(attacks[k]);
                const logged_roll& r = rolls[order[k]];
                misplaced_account m;
                m.what = misplaced_account::kind::out_of_order;
                m.account = r.account;
                m.line = r.line;
                m.roll = r.roll;
                m.attack = attacks[k];
                l.out_of_place.push_back(m);
            }
            l.disorders.push_back(std::move(d));
        }

        // Gaps: between attacks next to each other in the sequence, the
        // draws that no account without an attack of its own between them
        // took.
        std::vector<std::size_t> by_attack(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) by_attack[k] = k;
        std::stable_sort(by_attack.begin(), by_attack.end(),
                         [&](std::size_t x, std::size_t y) { return attacks[x] < attacks[y]; });
        for (std::size_t k = 1; k < by_attack.size(); ++k) {
            const std::size_t x = by_attack[k - 1], y = by_attack[k];
            if (attacks[y] <= attacks[x] + 1) continue;
            std::uint64_t missing = attacks[y] - attacks[x] - 1;
            const logged_roll& r = rolls[order[x]];
            const logged_roll& next = rolls[order[y]];
            if (y > x) {
                const std::uint64_t took = next.account - r.account - 1 - (y - x - 1);
                missing = missing > took ? missing - took : 0;
            }
            if (missing > 0)
                game.gaps.push_back({r.account, r.line, missing, attacks[x], next.account});
        }
        std::sort(game.gaps.begin(), game.gaps.end(),
                  [](const generator_gap& p, const generator_gap& q) {
                      return p.after_account < q.after_account;
                  });

        // Accounts out of place, and the attack whose draw each took where
        // the accounts around it leave exactly one per account: the nearest
        // accounts in order on each side, and how many accounts before each
        // roll have an attack.
        std::vector<std::optional<std::size_t>> before(to - from), after(to - from);
        std::vector<std::size_t> with_attack(to - from + 1, 0);
        for (std::size_t i = from; i < to; ++i) {
            with_attack[i - from + 1] = with_attack[i - from] + (has_attack(at[i]) ? 1 : 0);
            if (i > from)
                before[i - from] = at[i - 1].by == placed_by::in_order ? std::optional(i - 1)
                                                                       : before[i - 1 - from];
        }
        for (std::size_t i = to; i-- > from;)
            if (i + 1 < to)
                after[i - from] = at[i + 1].by == placed_by::in_order ? std::optional(i + 1)
                                                                      : after[i + 1 - from];
        for (std::size_t i = from; i < to; ++i) {
            const logged_roll& r = rolls[i];
            if (at[i].by == placed_by::repeat) {
                misplaced_account m;
                m.what = misplaced_account::kind::repeat;
                m.account = r.account;
                m.line = r.line;
                m.roll = r.roll;
                m.attack = at[i].attack;
                m.repeats = rolls[at[i].repeats].account;
                l.out_of_place.push_back(m);
                continue;
            }
            if (has_attack(at[i])) continue;
            misplaced_account m;
            m.account = r.account;
            m.line = r.line;
            m.roll = r.roll;
            if (before[i - from] && after[i - from]) {
                const std::size_t x = *before[i - from], y = *after[i - from];
                const std::uint64_t p = at[x].attack, q = at[y].attack;
                const bool none_between = with_attack[y - from] - with_attack[x - from + 1] == 0;
                if (none_between && q > p && q - p - 1 == rolls[y].account - rolls[x].account - 1) {
                    m.attack = p + (r.account - rolls[x].account);
                    m.sequence_roll = roll_of(state_after(generator_start, m.attack));
                }
            }
            l.out_of_place.push_back(m);
            l.unplaced.push_back(r);
        }
        l.games.push_back(std::move(game));
    }
    std::sort(l.out_of_place.begin(), l.out_of_place.end(),
              [](const misplaced_account& p, const misplaced_account& q) {
                  return p.account < q.account;
              });
    if (l.games.empty()) {
        l.strength = stretches_found.front().strength;
        return l;
    }
    const located_game& first = l.games.front();
    l.first_attack = first.first_attack;
    l.last_attack = first.last_attack;
    l.first_account = first.first_account;
    l.last_account = first.last_account;
    l.gaps = first.gaps;
    l.strength = first.strength;
    return l;
}

}  // namespace tarnvale_balance
