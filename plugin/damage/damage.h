// The damage subsystem's own state around the pure resolution of the rules
// library (brannock_rules/attack.h): the per-thread random generator and the
// latest attack's critical flag.
#pragma once

#include "brannock_rules/attack.h"

namespace brannock {

// One draw from the calling thread's generator: the n-th attack of a thread
// uses its n-th draw.
int next_draw();

// Whether the latest attack's roll was critical (false before any attack).
bool last_critical();
void set_last_critical(bool critical);

}  // namespace brannock
