// Weapons: a file text the scripts get back and a magnitude the damage
// resolution reads.
#pragma once

#include <cstdint>

#include "brannock_rules/tables.h"

namespace brannock {

struct weapon_record {
    char* file;  // the engine string's character pointer, never a copy
    std::int32_t magnitude;
};

// Fills the first free record and returns its index, or no_record when all
// 256 are taken (nothing is then stored).
int register_weapon(char* file, int magnitude);

// The record at an index; an index outside the table reads as an empty
// record (null file, magnitude 0).
const weapon_record& weapon_at(int index);

}  // namespace brannock
