// Character exports: convert the scripts' vars, apply the rules, convert back.
//
// Bad input, handled without touching anything outside the table:
// - once 256 characters are registered, stat_register_a stores nothing and
//   stat_register_b returns the var -1 (no id is ever negative);
// - a character id outside the table reads as a record of six zeros;
// - a derived stat too large for a var saturates at -2097152 or 2097151.
// The stats are computed in the rules' own floating-point state, whatever
// state the caller keeps.
#include "brannock_exports.h"
#include "engine/fp_state.h"
#include "records/characters.h"

using namespace brannock;

namespace {

const character_record& character_of(var id) {
    return character_at(var_to_int(id));
}

// The derived stats as the scripts see them: a whole var.
template <double (*Formula)(const character_record&, float)>
var stat_at_level(var id, var level) {
    return whole_var(Formula(character_of(id), var_to_float(level)));
}

template <double (*Formula)(const character_record&)>
var stat_of(var id) {
    return whole_var(Formula(character_of(id)));
}

}  // namespace

BRANNOCK_EXPORT no_result BRANNOCK_CDECL stat_register_a(var base1, var endurance, var base3) {
    register_character_first(var_to_int(base1), var_to_int(endurance), var_to_int(base3));
    return no_result{};
}

BRANNOCK_EXPORT var BRANNOCK_CDECL stat_register_b(var speed, var base5, var base6) {
    return int_to_var(
        register_character_second(var_to_int(speed), var_to_int(base5), var_to_int(base6)));
}

BRANNOCK_EXPORT var BRANNOCK_CDECL stat_maxhp(var id, var level) {
    return with_rule_fp_state<stat_at_level<stats::max_hp>>(id, level);
}

BRANNOCK_EXPORT var BRANNOCK_CDECL stat_maxep(var id, var level) {
    return with_rule_fp_state<stat_at_level<stats::max_ep>>(id, level);
}

BRANNOCK_EXPORT var BRANNOCK_CDECL stat_weaponry(var id, var level) {
    return with_rule_fp_state<stat_at_level<stats::weaponry>>(id, level);
}

BRANNOCK_EXPORT var BRANNOCK_CDECL stat_ether(var id, var level) {
    return with_rule_fp_state<stat_at_level<stats::ether>>(id, level);
}

BRANNOCK_EXPORT var BRANNOCK_CDECL stat_skill(var id, var level) {
    return with_rule_fp_state<stat_at_level<stats::skill>>(id, level);
}

BRANNOCK_EXPORT var BRANNOCK_CDECL stat_resistance(var id, var level) {
    return with_rule_fp_state<stat_at_level<stats::resistance>>(id, level);
}

BRANNOCK_EXPORT var BRANNOCK_CDECL stat_critical(var id) {
    return with_rule_fp_state<stat_of<stats::critical>>(id);
}

BRANNOCK_EXPORT var BRANNOCK_CDECL stat_move(var id) {
    return with_rule_fp_state<stat_of<stats::move>>(id);
}
