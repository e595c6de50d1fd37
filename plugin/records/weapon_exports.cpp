// Weapon exports.
//
// Bad input, handled without touching anything outside the table: once 256
// weapons are registered, weapon_register stores nothing and returns the var
// -1; an id outside the table reads as an empty weapon (null file).
#include "brannock_exports.h"
#include "engine/engine.h"
#include "records/weapons.h"

using namespace brannock;

BRANNOCK_EXPORT var BRANNOCK_CDECL weapon_register(const engine_string* file, var magnitude) {
    return int_to_var(register_weapon(string_chars(file), var_to_int(magnitude)));
}

// The very character pointer that was registered: the scripts see whatever
// text that engine string holds now.
BRANNOCK_EXPORT char* BRANNOCK_CDECL weapon_get_file(var id) {
    return weapon_at(var_to_int(id)).file;
}
