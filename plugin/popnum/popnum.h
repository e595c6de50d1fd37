// Pop-up damage numbers: small engine panels that rise, fade out and vanish
// by themselves, tracked in a ring of 64 slots.
//
// A number is created in the normal or the critical look; its export chooses
// the look by the latest attack's critical flag at the moment it is created. The scripts call
// the frame step once per frame; it advances every live number by that
// frame's time step, in slot order.
#pragma once

#include "brannock_rules/var.h"
#include "engine/engine.h"

namespace brannock {

inline constexpr int popnum_capacity = 64;

// Empties every slot; the slot the next number takes stays where it is.
void popnum_clear();
// Creates one number panel at a screen position, in the critical or the
// normal look. pair_value, screen_x and screen_y are written into the panel
// raw; number is the whole number shown.
void popnum_show(bool critical, var pair_value, var screen_x, var screen_y, int number);
// One frame step of every live number for a raw time step.
void popnum_step(var time_step);

}  // namespace brannock
