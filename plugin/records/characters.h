// Characters: six base stats per fighter, registered by the scripts in two
// halves, and the eight stats derived from them.
#pragma once

#include <cstdint>

#include "engine/var.h"
#include "records/table.h"

namespace brannock {

struct character_record {
    std::int32_t base1;
    std::int32_t endurance;
    std::int32_t base3;
    std::int32_t speed;
    std::int32_t base5;
    std::int32_t base6;
};

inline constexpr int character_capacity = 256;

// First half of a character: written into the first free record; the count
// does not move, so a second call overwrites the first.
void register_character_first(int base1, int endurance, int base3);
// Second half: completes the first free record and returns its index, or
// no_record when all 256 are taken (nothing is then stored).
int register_character_second(int speed, int base5, int base6);

// The record at an index; an index outside the table reads as six zeros.
const character_record& character_at(int index);

// The derived stats before truncation, in double precision, each operation
// in the order written; level is the 32-bit float var_to_float gives.
namespace stats {
double max_hp(const character_record& c, float level);
double max_ep(const character_record& c, float level);
double weaponry(const character_record& c, float level);
double ether(const character_record& c, float level);
double skill(const character_record& c, float level);
double resistance(const character_record& c, float level);
double critical(const character_record& c);
double move(const character_record& c);
}  // namespace stats

}  // namespace brannock
