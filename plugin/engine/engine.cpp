// Entry points of the plug-in and the bound engine function table.
#include "engine/engine.h"

#include <cstring>

#include "brannock_exports.h"

namespace brannock {
namespace {

// Byte offsets of the engine's records. These are the only place the plug-in
// knows the engine's memory layout.
constexpr int vars_time_step = 80;  // pointer to the time step var
constexpr int vars_lookup = 2608;   // function: name text in, function out
constexpr int string_chars_offset = 12;
constexpr int entity_character_id_offset = 348;
constexpr int entity_level_offset = 352;
constexpr int panel_x_offset = 20;
constexpr int panel_y_offset = 24;
constexpr int panel_alpha_offset = 32;
constexpr int panel_pair_first_offset = 40;
constexpr int panel_pair_second_offset = 44;

// Records are read and written through memcpy: the engine's records are not
// C++ objects of ours, and this keeps the compiler's aliasing rules intact.
template <typename T>
T read_field(const void* record, int offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

template <typename T>
void write_field(void* record, int offset, T value) {
    std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

#if defined(_WIN32)
#define ENGINE_CDECL __cdecl
#else
#define ENGINE_CDECL __attribute__((cdecl))
#endif

using lookup_fn = void*(ENGINE_CDECL*)(const char* name);
using getscript_fn = void*(ENGINE_CDECL*)(const char* name);
using callscript4_fn = var(ENGINE_CDECL*)(void* function, var a, var b, var c, var d);
using pan_create_fn = void*(ENGINE_CDECL*)(const char* definition, var layer);
using pan_remove_fn = var(ENGINE_CDECL*)(void* panel);

// Only the four functions the plug-in calls are looked up.
struct engine_function_table {
    getscript_fn getscript;
    callscript4_fn callscript4;
    pan_create_fn pan_create;
    pan_remove_fn pan_remove;
};

engine_vars* bound_vars = nullptr;
engine_function_table engine_functions = {};

template <typename Fn>
Fn look_up(lookup_fn lookup, const char* name) {
    return reinterpret_cast<Fn>(lookup(name));
}

}  // namespace

script_handle engine_getscript(const char* name) {
    if (engine_functions.getscript == nullptr || name == nullptr) return nullptr;
    return engine_functions.getscript(name);
}

var engine_callscript4(script_handle function, var a, var b, var c, var d) {
    if (engine_functions.callscript4 == nullptr || function == nullptr) return 0;
    return engine_functions.callscript4(function, a, b, c, d);
}

engine_panel* pan_create(const char* definition, var layer) {
    if (engine_functions.pan_create == nullptr) return nullptr;
    return static_cast<engine_panel*>(engine_functions.pan_create(definition, layer));
}

void pan_remove(engine_panel* panel) {
    if (engine_functions.pan_remove == nullptr || panel == nullptr) return;
    engine_functions.pan_remove(panel);
}

var engine_time_step() {
    if (bound_vars == nullptr) return 0;
    const var* time_step = read_field<const var*>(bound_vars, vars_time_step);
    return time_step == nullptr ? 0 : *time_step;
}

char* string_chars(const engine_string* string) {
    if (string == nullptr) return nullptr;
    return read_field<char*>(string, string_chars_offset);
}

var entity_character_id(const engine_entity* entity) {
    return read_field<var>(entity, entity_character_id_offset);
}

var entity_level(const engine_entity* entity) {
    return read_field<var>(entity, entity_level_offset);
}

void panel_set_position(engine_panel* panel, var x, var y) {
    write_field(panel, panel_x_offset, x);
    write_field(panel, panel_y_offset, y);
}

var panel_y(const engine_panel* panel) {
    return read_field<var>(panel, panel_y_offset);
}

void panel_set_y(engine_panel* panel, var y) {
    write_field(panel, panel_y_offset, y);
}

void panel_set_alpha(engine_panel* panel, var alpha) {
    write_field(panel, panel_alpha_offset, alpha);
}

void panel_set_pair(engine_panel* panel, var value) {
    write_field(panel, panel_pair_first_offset, value);
    write_field(panel, panel_pair_second_offset, value);
}

}  // namespace brannock

// The engine's entry into the plug-in: keeps the variable block and binds the
// engine functions from its lookup. A later call binds again from the new
// block. 630 tells the engine which plug-in interface this library speaks.
BRANNOCK_EXPORT brannock::var BRANNOCK_CDECL A6_DLLAPI(brannock::engine_vars* vars) {
    using namespace brannock;
    bound_vars = vars;
    engine_functions = {};
    const lookup_fn lookup = vars == nullptr ? nullptr : read_field<lookup_fn>(vars, vars_lookup);
    if (lookup != nullptr) {
        engine_functions.getscript = look_up<getscript_fn>(lookup, "engine_getscript");
        engine_functions.callscript4 = look_up<callscript4_fn>(lookup, "engine_callscript4");
        engine_functions.pan_create = look_up<pan_create_fn>(lookup, "pan_create");
        engine_functions.pan_remove = look_up<pan_remove_fn>(lookup, "pan_remove");
    }
    return 630;
}
