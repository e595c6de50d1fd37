// Moves: a cost paid out of a pool of points, an action run through the
// engine, a move type, and the magnitude and mastery range the damage
// resolution reads; optionally an effect script function.
#pragma once

#include <cstdint>

#include "brannock_rules/move_cost.h"
#include "brannock_rules/tables.h"
#include "engine/engine.h"

namespace brannock {

struct move_record {
    char* name;  // text references: engine strings' character pointers
    std::int32_t cost;
    script_handle action;  // never null in a registered move
    std::int32_t type;     // 0 weaponry, 1 ether, 2 skill; anything else is plain
    std::int32_t magnitude;
    std::int32_t mastery_min;  // the damage factor's range, in percent
    std::int32_t mastery_max;
    char* effect_name;     // null: the move has no effect
    script_handle effect;  // null when effect_name named no script function
};

// Fills the first free record (magnitude 1, no effect name; the mastery range
// and the effect handle stay as the record held them) and returns its index,
// or no_record when all 512 are taken.
int register_move(char* name, script_handle action, int cost, int type);

// The record at an index; an index outside the table reads as an empty
// record, which has no action and no effect.
const move_record& move_at(int index);
// The record to change, or null for an index outside the table.
move_record* move_to_change(int index);

// Using a move with p whole points, by the rules library's rule.
inline bool move_affordable(const move_record& move, int points) {
    return cost_covered(move.cost, points);
}
inline int points_after_move(const move_record& move, int points) {
    return points_after_cost(move.cost, points);
}

}  // namespace brannock
