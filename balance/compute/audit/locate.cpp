#include "compute/audit/locate.h"

#include <algorithm>
#include <mutex>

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

// The state before a state.
std::uint32_t state_before(std::uint32_t state) {
    return state_after(state, 0xFFFFFFFFu);
}

constexpr std::uint64_t period = std::uint64_t{1} << 32;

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

// The nearest draw after p, within longest_gap, that gives the roll.
std::optional<place> next_with(place p, int roll) {
    for (int j = 1; j <= longest_gap; ++j) {
        p = {generator_next(p.state), p.attack + 1};
        if (roll_of(p.state) == roll) return p;
    }
    return std::nullopt;
}

// The sequence followed from one account's place: forward and backward,
// each roll at the nearest draw that gives it and lets the next two rolls
// follow too (or at the nearest at all when none does, unless the next
// rolls follow without it). A roll not placed is left out, and the
// following goes on from where it was.
struct followed {
    std::vector<std::optional<std::uint64_t>> attacks;  // per roll
    std::uint64_t placed = 0, skipped = 0;
};

bool next_two_follow(place p, const std::vector<logged_roll>& rolls, std::size_t i) {
    for (std::size_t k = i; k < std::min(rolls.size(), i + 2); ++k) {
        const std::optional<place> q = next_with(p, rolls[k].roll);
        if (!q) return false;
        p = *q;
    }
    return true;
}

// The place of rolls[i] after p, and whether the next two rolls follow it.
struct next_place {
    place at;
    bool confirmed;
};
std::optional<next_place> forward(place p, const std::vector<logged_roll>& rolls, std::size_t i) {
    std::optional<next_place> first;
    place at = p;
    for (int j = 1; j <= longest_gap; ++j) {
        at = {generator_next(at.state), at.attack + 1};
        if (roll_of(at.state) != rolls[i].roll) continue;
        if (next_two_follow(at, rolls, i + 1)) return next_place{at, true};
        if (!first) first = next_place{at, false};
    }
    return first;
}

followed follow_from(const std::vector<logged_roll>& rolls, std::size_t anchor, place start) {
    followed f;
    f.attacks.assign(rolls.size(), std::nullopt);
    f.attacks[anchor] = start.attack;
    f.placed = 1;
    place p = start;
    for (std::size_t i = anchor + 1; i < rolls.size(); ++i) {
        const std::optional<next_place> q = forward(p, rolls, i);
        if (!q) continue;
        // A roll whose place the next rolls do not follow, where they follow
        // without it, is foreign to the sequence.
        if (!q->confirmed && i + 1 < rolls.size()) {
            const std::optional<next_place> without = forward(p, rolls, i + 1);
            if (without && without->confirmed) continue;
        }
        f.skipped += q->at.attack - p.attack - 1;
        p = q->at;
        f.attacks[i] = p.attack;
        ++f.placed;
    }
    p = start;
    for (std::size_t i = anchor; i-- > 0;) {
        place at = p;
        for (int j = 1; j <= longest_gap && at.attack > 1; ++j) {
            at = {state_before(at.state), at.attack - 1};
            if (roll_of(at.state) != rolls[i].roll) continue;
            f.skipped += p.attack - at.attack - 1;
            p = at;
            f.attacks[i] = p.attack;
            ++f.placed;
            break;
        }
    }
    return f;
}

std::uint64_t first_attack(const followed& f) {
    for (const std::optional<std::uint64_t>& a : f.attacks)
        if (a) return *a;
    return 0;
}

bool same_score(const followed& x, const followed& y) {
    return x.placed == y.placed && x.skipped == y.skipped;
}

// More rolls placed, then fewer draws skipped, then the earlier attack.
bool better(const followed& x, const followed& y) {
    if (!same_score(x, y))
        return x.placed > y.placed || (x.placed == y.placed && x.skipped < y.skipped);
    return first_attack(x) < first_attack(y);
}

std::vector<int> rolls_from(const std::vector<logged_roll>& rolls, std::size_t anchor) {
    std::vector<int> window;
    for (std::size_t i = anchor; i < rolls.size() && window.size() < rolls_to_single_out; ++i)
        window.push_back(rolls[i].roll);
    return window;
}

// The placed rolls as a stretch of attacks. Accounts of the log whose roll
// was not read (lines the rules do not explain) stand between two placed
// ones and took a draw each: only draws beyond them make a gap.
location location_of(const std::vector<logged_roll>& rolls, const followed& f) {
    location l;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < rolls.size(); ++i) {
        if (!f.attacks[i]) {
            l.unplaced.push_back(rolls[i]);
            continue;
        }
        if (!last) {
            l.first_attack = *f.attacks[i];
            l.first_account = rolls[i].account;
        } else {
            const std::uint64_t between = rolls[i].account - rolls[*last].account - 1;
            const std::uint64_t not_read = between - (i - *last - 1);
            const std::uint64_t drawn = *f.attacks[i] - *f.attacks[*last] - 1;
            if (drawn > not_read)
                l.gaps.push_back({rolls[*last].account, rolls[*last].line, drawn - not_read});
        }
        last = i;
    }
    l.last_attack = *f.attacks[*last];
    l.last_account = rolls[*last].account;
    return l;
}

// How many anchors to try: the first accounts may be foreign to the
// sequence (written by another thread, or by another game).
constexpr std::size_t anchors_tried = 4;
// A run of unplaced rolls is searched for afresh when it is at least this
// long (with fewer, other states would fit as well), at most this often.
constexpr std::size_t rolls_to_search_again = 4;
constexpr int searches_again = 8;

// Runs of rolls left unplaced after a gap longer than longest_gap: each is
// searched for among all states, and the first state after the last placed
// roll is followed from there.
void place_after_long_gaps(const std::vector<logged_roll>& rolls, followed& f, unsigned threads) {
    int searches = 0;
    std::optional<std::uint64_t> before;
    for (std::size_t i = 0; i < rolls.size(); ++i) {
        if (f.attacks[i]) {
            before = f.attacks[i];
            continue;
        }
        std::size_t end = i;
        while (end < rolls.size() && !f.attacks[end]) ++end;
        if (!before || end - i < rolls_to_search_again || searches == searches_again) {
            i = end - 1;
            continue;
        }
        ++searches;
        std::optional<place> nearest;
        for (std::uint32_t s : states_drawing(rolls_from(rolls, i), threads))
            for (std::uint32_t twin : {s, s ^ 0x80000000u}) {
                const std::uint64_t attack = attack_of_state(twin);
                if (attack > *before && (!nearest || attack < nearest->attack))
                    nearest = place{twin, attack};
            }
        if (!nearest) {
            i = end - 1;
            continue;
        }
        const followed after = follow_from(rolls, i, *nearest);
        for (std::size_t k = i; k < rolls.size(); ++k) f.attacks[k] = after.attacks[k];
        f.placed = static_cast<std::uint64_t>(std::count_if(
            f.attacks.begin(), f.attacks.end(), [](const auto& a) { return a.has_value(); }));
        --i;
    }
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

namespace {

// Of a state and its twin, the one drawn first from the start state.
place earlier_twin(std::uint32_t state) {
    const place p{state, attack_of_state(state)};
    const place twin{state ^ 0x80000000u, attack_of_state(state ^ 0x80000000u)};
    return twin.attack < p.attack ? twin : p;
}

}  // namespace

std::optional<location> locate_rolls(const std::vector<logged_roll>& rolls, unsigned threads) {
    for (std::size_t anchor = 0; anchor < std::min(rolls.size(), anchors_tried); ++anchor) {
        const std::vector<std::uint32_t> states =
            states_drawing(rolls_from(rolls, anchor), threads);
        if (states.empty()) continue;
        std::optional<followed> best;
        std::uint64_t ties = 0;
        for (std::uint32_t s : states) {
            followed f = follow_from(rolls, anchor, earlier_twin(s));
            if (best && same_score(f, *best)) ++ties;
            if (!best || better(f, *best)) {
                if (!best || !same_score(f, *best)) ties = 1;
                best = std::move(f);
            }
        }
        place_after_long_gaps(rolls, *best, threads);
        location l = location_of(rolls, *best);
        l.states_that_fit = ties;
        return l;
    }
    return std::nullopt;
}

}  // namespace tarnvale_balance
