#include "popnum/popnum.h"

#include <cstdint>
#include <cstring>

#include "damage/number_text.h"

namespace brannock {
namespace {

struct popnum_ring {
    popnum_slot slots[popnum_capacity];
    int position;  // the slot the next number takes
};

popnum_ring ring;

// The engine reads the panel's text during pan_create, so one buffer serves
// every number. The longest text (the critical look showing -2097152) has 139
// characters.
char definition[260];

// The two looks' definition texts, split where the number goes. The critical
// look puts a splash bitmap behind the digits and uses its own font.
constexpr char normal_head[] = "digits = -40,0,6,small_font,1,";
constexpr char critical_head[] = "bmap = critical_splat_img;digits = -40,0,6,critical_font,1,";
constexpr char tail[] = ";layer = 50;flags = d3d,refresh,overlay,transparent,visible;alpha = 100;";

constexpr var panel_layer = int_to_var(50);

// A number is gone once twice its accumulated time step reaches 100.
constexpr double end_of_life = 100.0;

// Adds raw var values in 32-bit arithmetic: a position far off screen wraps
// instead of overflowing.
constexpr var wrapping_add(var a, var b) {
    return static_cast<var>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Copies text to out, never past end; returns where the text now ends.
char* append(char* out, char* end, const char* text) {
    while (*text != '\0' && out != end) *out++ = *text++;
    return out;
}

// The buffer's last byte is never written, so the text always keeps the zero
// that ends it.
void write_definition(const char* head, int number) {
    char* const end = definition + sizeof definition - 1;
    char number_text[number_text_room + 1];
    *whole_text(number, number_text) = '\0';
    char* out = append(definition, end, head);
    out = append(out, end, number_text);
    append(out, end, tail);
}

// A number still on screen when its slot is emptied or taken again would
// otherwise stay frozen there: nothing would raise, fade or remove it.
void release(popnum_slot& slot) {
    if (slot.active) pan_remove(slot.panel);
}

}  // namespace

void popnum_clear() {
    for (popnum_slot& slot : ring.slots) {
        release(slot);
        slot = {};
    }
}

void popnum_show(bool critical, var pair_value, var screen_x, var screen_y, int number) {
    std::memset(definition, 0, sizeof definition);
    write_definition(critical ? critical_head : normal_head, number);

    popnum_slot& slot = ring.slots[ring.position];
    release(slot);
    slot = {nullptr, number, 0.0, var_to_int(screen_x), var_to_int(screen_y), false};
    // An engine that gives no panel (or is not bound yet) leaves the slot
    // empty: a live slot without a panel would be written through by every
    // frame step.
    slot.panel = pan_create(definition, panel_layer);
    if (slot.panel != nullptr) {
        slot.active = true;
        panel_set_position(slot.panel, screen_x, screen_y);
        panel_set_pair(slot.panel, pair_value);
    }
    // The ring moves on whether or not a panel came back: which slot a number
    // takes depends only on how many numbers were asked for before it.
    ring.position = (ring.position + 1) % popnum_capacity;
}

void popnum_step(var time_step) {
    const float t = var_to_float(time_step);
    // Twice the step is doubled on the raw value, in 32 bits: a step of 2^30
    // raw or more wraps negative (unsigned, so defined) and numbers then grow
    // younger instead of vanishing.
    const float s = var_to_float(static_cast<var>(static_cast<std::uint32_t>(time_step) * 2u));
    for (popnum_slot& slot : ring.slots) {
        if (!slot.active) continue;
        // Rise: faster as the number ages, by the progress before this step.
        const double d = t * (slot.progress / 20.0) * -1024.0;
        panel_set_y(slot.panel, wrapping_add(panel_y(slot.panel), truncate_to_int(d)));
        slot.progress = slot.progress + s;
        if (slot.progress < end_of_life) {
            panel_set_alpha(slot.panel, truncate_to_int((100.0 - slot.progress) * 1024.0));
        } else {
            // Removed without a last fade: alpha never reaches 0 on screen.
            pan_remove(slot.panel);
            slot.active = false;
        }
    }
}

}  // namespace brannock
