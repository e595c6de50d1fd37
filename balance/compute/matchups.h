// Which matchups a command line asks for, and their odds worked out over
// every core: what the showing layer (show/matchup_output.h, show/html/report.h) is handed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "compute/odds.h"
#include "compute/roster.h"
#include "compute/tool_error.h"

namespace tarnvale_balance {

// A filter naming nothing, or filters no matchup fits.
struct usage_error : tool_error {
    using tool_error::tool_error;
};
// A run that asks for more than one run takes (matchups, a report's
// matchups, a sweep's values): the live page's server answers it as past
// the limits rather than as a mistaken request.
struct past_limit : usage_error {
    using usage_error::usage_error;
};

struct filters {
    std::optional<std::string> attacker, defender, move, weapon;
};

// One roll of a matchup as the game resolves it.
struct roll_detail {
    std::uint32_t weight;  // in draw_count draws
    int damage;
    bool critical;
    double final_factor;  // the factor the roll gives the raw damage, before a critical's award
};

// "aldric (5)": a character and its level as the roster writes it, in
// messages and in every table.
std::string level_name(const character& c);

// A matchup and everything worked out for it.
struct matchup_view {
    matchup m{};
    matchup_odds odds;
    std::vector<roll_detail> rolls;            // rolls 0 to 999, with --rolls
    std::vector<attack_in_sequence> sequence;  // with --sequence
};

// The most matchups one run takes. A roster may hold far more (256
// characters with 512 moves and 256 weapons each make 8,556,380,160), more
// than a run could list (each matchup's place takes 16 bytes) or work out
// in a day, and more than anyone reads: 2,000,000 make a table of some
// 200 MB and a JSON document of some 6 GB.
inline constexpr std::uint64_t matchup_limit = 2000000;

// How many matchups the filters let through, counted without listing them.
std::uint64_t count_matchups(const roster& r, const filters& f);

// Every matchup the filters let through: by attacker, defender, move and
// weapon in the roster's order. More than limit is refused at once, with
// their count and the filters that narrow them.
std::vector<matchup> select(const roster& r, const filters& f, std::uint64_t limit = matchup_limit);

// --in-fights: the matchups the fights named (every one of the roster when
// none is) can give that the filters let through, as select lists them: an
// attacker on each foe of the other side, with each move it uses in some
// round and its first weapon. More than limit is refused.
std::vector<matchup> select_in_fights(const roster& r, const filters& f,
                                      const std::vector<std::string>& fights,
                                      std::uint64_t limit = matchup_limit);

// The fights named, in the order named (every fight of the roster when none
// is); with only set, a roster without fights is an error.
std::vector<const fight*> select_fights(const roster& r, const std::vector<std::string>& names,
                                        bool only);

// The matchups a fight can give, by attacker, defender, move and weapon in
// the roster's order, each once.
std::vector<matchup> fight_matchups(const roster& r, const fight& f);

// What is worked out for each matchup: its odds, knock-out up to hits;
// every roll when rolls is set; the first sequence attacks of a new game
// when sequence > 0.
struct matchup_work {
    int hits = 5;
    bool rolls = false;
    int sequence = 0;
};

// Each matchup's view, held all at once: for a few matchups (a report's).
std::vector<matchup_view> work_out_all(const roster& r, std::span<const matchup> chosen,
                                       const matchup_work& what, unsigned threads);

// What a matchup was turned into on the core that worked it out.
struct shown_matchup {
    std::string text;
    bool saturates = false;  // some roll's damage is saturated
};
// index: the matchup's place among those chosen.
using matchup_show = std::function<std::string(std::size_t index, const matchup_view&)>;
using matchup_take = std::function<void(std::size_t index, shown_matchup& shown)>;

// Each matchup worked out over the cores and turned into text by show (no
// text when show is empty), its view dropped at once; take is handed each
// one's text on the calling thread, in the matchups' order. Only a batch is
// held at a time: up to batch_matchups matchups, fewer once their texts
// pass batch_bytes (and fewer cores at work when each holds a long opening
// sequence). A failure names its matchup, the first of the run to fail,
// and comes before take is handed any matchup of its batch.
inline constexpr std::size_t batch_matchups = 4096;
inline constexpr std::size_t batch_bytes = std::size_t{32} << 20;
void work_out_each(const roster& r, std::span<const matchup> chosen, const matchup_work& what,
                   unsigned threads, const matchup_show& show, const matchup_take& take);

}  // namespace tarnvale_balance
