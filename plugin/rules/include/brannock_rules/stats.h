// A fighter's six base stats, as the scripts register them, and the eight
// stats derived from them.
#pragma once

#include <cstdint>

namespace brannock {

struct character_record {
    std::int32_t base1;
    std::int32_t endurance;
    std::int32_t base3;
    std::int32_t speed;
    std::int32_t base5;
    std::int32_t base6;
};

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
