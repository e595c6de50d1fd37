// The plug-in's boundary with the Acknex engine.
//
// The engine enters the plug-in through A6_DLLAPI with its variable block;
// from it the plug-in binds the four engine functions it calls. Nothing
// outside this folder sees a raw engine function pointer or a byte offset of
// an engine record: the rest of the plug-in uses the wrappers and typed
// accessors below.
#pragma once

#include <cstdint>

#include "brannock_rules/var.h"

namespace brannock {

// Engine records, opaque outside this folder.
struct engine_vars;    // the engine variable block handed to A6_DLLAPI
struct engine_string;  // an engine string (its text is read, never copied)
struct engine_entity;  // a game entity
struct engine_panel;   // a screen panel

// A script function's handle, as engine_getscript returns it.
using script_handle = void*;

// --- Engine calls (null-safe: an unbound or unresolved engine function is
// never called; the wrapper then returns null or 0). ---------------------------

// The script function of that name, or null when the scripts have none (or
// the name is null).
script_handle engine_getscript(const char* name);
// Runs a script function; a null handle runs nothing. The engine's result
// comes back unchanged.
var engine_callscript4(script_handle function, var a, var b, var c, var d);
// A new panel from its definition text on the given layer; null if none.
engine_panel* pan_create(const char* definition, var layer);
void pan_remove(engine_panel* panel);

// --- Reading the engine variable block. ---------------------------------------

// The frame's time step; 0 before the engine has entered the plug-in.
var engine_time_step();

// --- Typed access to engine records. -------------------------------------------

// An engine string's character pointer: stored as a text reference, never
// copied. A null string has a null text.
char* string_chars(const engine_string* string);

// Whether a reference can be an entity at all: one below 64 KiB (null, or a
// character id passed where an entity goes: id 1 is the var 1024, id 63 the
// var 64512) is taken as no entity and never read.
// - Windows, where the game runs, maps nothing there: the lowest address a
//   process can use is 64 KiB, so no entity is ever refused.
// - Linux gives no such floor: a process may map memory from
//   vm.mmap_min_addr up (often 4096; a privileged process, from 0), so an
//   engine that put an entity below 64 KiB would have it taken as none. The
//   stand-in engine, the only one the plug-in meets on Linux, keeps its
//   entities higher.
inline bool entity_exists(const engine_entity* entity) {
    return reinterpret_cast<std::uintptr_t>(entity) >= 0x10000;
}

var entity_character_id(const engine_entity* entity);
var entity_level(const engine_entity* entity);

void panel_set_position(engine_panel* panel, var x, var y);
var panel_y(const engine_panel* panel);
void panel_set_y(engine_panel* panel, var y);
void panel_set_alpha(engine_panel* panel, var alpha);
// The panel's property pair, both written with one value at creation.
void panel_set_pair(engine_panel* panel, var value);

}  // namespace brannock
