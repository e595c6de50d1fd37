// Damage exports: log_open, weapon_damage and weapon_last_critical.
//
// Bad input, handled without touching anything outside a table: a null entity,
// or any reference that cannot be an entity (see entity_exists), fights as an
// empty character (all base stats 0) at level 0; a character,
// move or weapon id outside its table reads as an empty record. A damage too
// large for a var saturates at -2097152 or 2097151, and the account shows the
// number that is returned. With no log open the damage and the flag are the
// same and nothing is written.
#include "brannock_exports.h"
#include "damage/damage.h"
#include "damage/log.h"
#include "engine/engine.h"
#include "engine/fp_state.h"
#include "engine/os.h"
#include "records/characters.h"
#include "records/moves.h"
#include "records/weapons.h"

using namespace brannock;

namespace {

struct fighter {
    character_record record;
    float level;
};

fighter fighter_of(const engine_entity* entity) {
    if (!entity_exists(entity)) return {character_at(no_record), 0.0f};
    return {character_at(var_to_int(entity_character_id(entity))),
            var_to_float(entity_level(entity))};
}

// One attack: the reads, the draw, the account and the flag around the pure
// resolution.
var resolve_and_log(const engine_entity* defender, const engine_entity* attacker, var move_id,
                    var weapon_id) {
    set_last_critical(false);
    const int move_index = var_to_int(move_id);
    const int weapon_index = var_to_int(weapon_id);
    const fighter a = fighter_of(attacker);
    const fighter d = fighter_of(defender);
    const move_record& move = move_at(move_index);
    const attack_result result = resolve_attack(
        {a.record, a.level, d.record, d.level, weapon_at(weapon_index).magnitude, move.type,
         move.magnitude, move.mastery_min, move.mastery_max, next_draw()});
    damage_log::write_account(weapon_index, move_index, result);
    set_last_critical(result.critical);
    return int_to_var(result.damage);
}

}  // namespace

BRANNOCK_EXPORT no_result BRANNOCK_CDECL log_open() {
    if (!damage_log::open()) os::show_error("Could not open log file.");
    return no_result{};
}

BRANNOCK_EXPORT var BRANNOCK_CDECL weapon_damage(const engine_entity* defender,
                                                 const engine_entity* attacker, var move_id,
                                                 var weapon_id) {
    return with_rule_fp_state<resolve_and_log>(defender, attacker, move_id, weapon_id);
}

BRANNOCK_EXPORT var BRANNOCK_CDECL weapon_last_critical() {
    return int_to_var(last_critical() ? 1 : 0);
}
