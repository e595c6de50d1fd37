// Damage resolution: one attack between two entities resolved into a damage
// number, with one random roll and critical hits.
#pragma once

namespace brannock {

// Whether the latest attack's roll was critical (false before any attack).
bool last_critical();

}  // namespace brannock
