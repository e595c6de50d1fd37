// The stand-in engine's records, laid out at the byte offsets the plug-in
// reads and writes. Only the documented fields carry meaning; the rest is
// padding that stands for the engine's own data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

using var = std::int32_t;

static_assert(sizeof(void*) == 4, "the engine and its plug-ins are 32-bit");

#if defined(_WIN32)
#define STANDIN_CDECL __cdecl
#else
#define STANDIN_CDECL __attribute__((cdecl))
#endif

using lookup_function = void*(STANDIN_CDECL*)(const char* name);

struct engine_vars {
    unsigned char reserved0[80];
    var* time_step;  // 80
    unsigned char reserved1[2608 - 84];
    lookup_function lookup;  // 2608
    unsigned char reserved2[60];
};
static_assert(offsetof(engine_vars, time_step) == 80);
static_assert(offsetof(engine_vars, lookup) == 2608);

struct engine_string {
    unsigned char reserved[12];
    char* chars;  // 12
    std::int32_t length;
};
static_assert(offsetof(engine_string, chars) == 12);

struct engine_entity {
    unsigned char reserved[348];
    var character_id;  // 348
    var level;         // 352
    unsigned char reserved_tail[40];
};
static_assert(offsetof(engine_entity, character_id) == 348);
static_assert(offsetof(engine_entity, level) == 352);

struct engine_panel {
    unsigned char reserved[20];
    var x;       // 20
    var y;       // 24
    var size_x;  // 28
    var alpha;   // 32
    var size_y;  // 36
    var pair_a;  // 40
    var pair_b;  // 44
    unsigned char reserved_tail[64];
};
static_assert(offsetof(engine_panel, x) == 20);
static_assert(offsetof(engine_panel, y) == 24);
static_assert(offsetof(engine_panel, alpha) == 32);
static_assert(offsetof(engine_panel, pair_a) == 40);
static_assert(offsetof(engine_panel, pair_b) == 44);

}  // namespace standin
