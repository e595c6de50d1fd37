// The words of a fight whose exact odds were refused: why (the limit it
// would pass, and where), and what would fit instead (fewer rounds, with
// the --set that gives them, or a sample).
#pragma once

#include <exception>
#include <string>

#include "compute/fight/fight.h"

namespace tarnvale_balance {

// "the fight 'duel' is too large to work out exactly: in round 2 at
// knight's turn it would hold at least 348 bytes of states (...), past its
// memory budget of 300 bytes (--memory); 1 round would fit (it has 2):
// --set fight.duel.rounds=1, or --sample 100000 gives its odds sampled from
// 100,000 fights", shown safely (a name's control bytes as code points).
std::string refusal_text(const exact_refusal& why);
// The refusal as an error says it: after where it was met ("2 rounds: ").
std::string refusal_text(const fight_too_large& e);
// What an error says to the designer: a fight's refusal in these words,
// any other error its own message.
std::string error_text(const std::exception& e);

}  // namespace tarnvale_balance
