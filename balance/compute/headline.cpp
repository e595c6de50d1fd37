#include "compute/headline.h"

#include "compute/table_index.h"

namespace tarnvale_balance {

matchup_headline headline_of(const matchup_odds& o, int hits) {
    matchup_headline h{o.mean, o.critical, entry(o.ko, hits - 1), hits, o.half, false};
    for (const outcome& e : o.outcomes) h.saturates = h.saturates || saturated(e.damage);
    return h;
}

fight_headline headline_of(const fight_odds& o) {
    return {o.heroes_win, o.foes_win, o.undecided, o.sampled > 0};
}

}  // namespace tarnvale_balance
