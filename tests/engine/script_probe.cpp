// script_probe: a plug-in of the tests' own, for what a battle script hands
// the plug-in that the character exports cannot show: engine strings,
// entities, text references passed on unchanged, and a script function run
// from inside an export, as move_use runs a move's function.
#include "standin/records.h"

#if defined(_WIN32)
#define PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace standin;

namespace {

using getscript_function = void*(STANDIN_CDECL*)(const char* name);
using callscript4_function = var(STANDIN_CDECL*)(void* function, var a, var b, var c, var d);

getscript_function engine_getscript = nullptr;
callscript4_function engine_callscript4 = nullptr;

var as_var(const void* pointer) {
    return static_cast<var>(reinterpret_cast<std::intptr_t>(pointer));
}

}  // namespace

PROBE_EXPORT int STANDIN_CDECL A6_DLLAPI(engine_vars* vars) {
    engine_getscript = reinterpret_cast<getscript_function>(vars->lookup("engine_getscript"));
    engine_callscript4 = reinterpret_cast<callscript4_function>(vars->lookup("engine_callscript4"));
    return 1;
}

// The string's character pointer: a text reference, as weapon_get_file returns.
PROBE_EXPORT var STANDIN_CDECL probe_text(const engine_string* string) {
    return as_var(string->chars);
}

PROBE_EXPORT var STANDIN_CDECL probe_level(const engine_entity* entity) {
    return entity->level;
}

// Runs the script function named by a text reference.
PROBE_EXPORT var STANDIN_CDECL probe_run(const char* name) {
    return engine_callscript4(engine_getscript(name), 0, 0, 0, 0);
}

// No record at all, as an export may hand back.
PROBE_EXPORT var STANDIN_CDECL probe_null_string() {
    return 0;
}

PROBE_EXPORT var STANDIN_CDECL probe_null_entity() {
    return 0;
}

// Runs the script function an engine string names, as move_set_effect's
// effect is found.
PROBE_EXPORT var STANDIN_CDECL probe_call(const engine_string* name) {
    return engine_callscript4(engine_getscript(name->chars), 0, 0, 0, 0);
}
