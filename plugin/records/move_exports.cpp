// Move exports.
//
// Bad input, handled without touching anything outside the table: once 512
// moves are registered, move_register stores nothing and returns the var -1;
// setters given an id outside the table change nothing; an id outside the
// table reads as an empty move, which has no action or effect to run. No
// script function is ever called through a null handle.
#include <cstdint>

#include "brannock_exports.h"
#include "engine/engine.h"
#include "engine/os.h"
#include "records/moves.h"

using namespace brannock;

namespace {

const move_record& move_of(var id) {
    return move_at(var_to_int(id));
}

}  // namespace

// 0 when the scripts have no function of the action's name; that is also the
// first move's id, and the failed registration takes no id.
BRANNOCK_EXPORT var BRANNOCK_CDECL move_register(const engine_string* name,
                                                 const engine_string* action_name, var cost,
                                                 var type) {
    const script_handle action = engine_getscript(string_chars(action_name));
    if (action == nullptr) {
        os::show_error("Nonexisting function binding to move.");
        return 0;
    }
    return int_to_var(
        register_move(string_chars(name), action, var_to_int(cost), var_to_int(type)));
}

// Stores the handle found for the name, null included, without a message.
BRANNOCK_EXPORT no_result BRANNOCK_CDECL move_set_effect(var id, const engine_string* effect_name) {
    if (move_record* move = move_to_change(var_to_int(id))) {
        move->effect_name = string_chars(effect_name);
        move->effect = engine_getscript(move->effect_name);
    }
    return no_result{};
}

// An effect whose name found no script function runs nothing.
BRANNOCK_EXPORT no_result BRANNOCK_CDECL move_effect_function(var id) {
    const move_record& move = move_of(id);
    if (move.effect_name != nullptr) engine_callscript4(move.effect, 0, 0, 0, 0);
    return no_result{};
}

BRANNOCK_EXPORT no_result BRANNOCK_CDECL move_set_magnitude(var id, var magnitude) {
    if (move_record* move = move_to_change(var_to_int(id))) move->magnitude = var_to_int(magnitude);
    return no_result{};
}

// The bounds are stored as given, in either order.
BRANNOCK_EXPORT no_result BRANNOCK_CDECL move_set_mastery(var id, var mastery_min,
                                                          var mastery_max) {
    if (move_record* move = move_to_change(var_to_int(id))) {
        move->mastery_min = var_to_int(mastery_min);
        move->mastery_max = var_to_int(mastery_max);
    }
    return no_result{};
}

// Points that do not cover the cost come back unchanged, fraction included;
// otherwise the action runs before the points left return, as a whole var.
BRANNOCK_EXPORT var BRANNOCK_CDECL move_use(var points, var id) {
    const move_record& move = move_of(id);
    const int p = var_to_int(points);
    if (!move_affordable(move, p)) return points;
    const var left = int_to_var(points_after_move(move, p));
    engine_callscript4(move.action, 0, 0, 0, 0);
    return left;
}
