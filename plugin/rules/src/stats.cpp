#include "brannock_rules/stats.h"

namespace brannock {

// Fields enter as exact doubles; every "/" is a true division, never a
// multiplication by the reciprocal, because the results are truncated and a
// last-bit difference can change a whole number.
namespace stats {

double max_hp(const character_record& c, float level) {
    const double L = level;
    return ((c.base1 * 0.25 + c.endurance * 0.25 + c.base5 * 2.75) * L + 4.0) / 1.5;
}

double max_ep(const character_record& c, float level) {
    const double L = level;
    return (c.base3 * 0.5 + c.base6) * L / 1.5;
}

double weaponry(const character_record& c, float level) {
    const double L = level;
    return (c.endurance / 2.25 + c.base1 + c.base3 * 0.25) * L / 5.0;
}

double ether(const character_record& c, float level) {
    const double L = level;
    return (c.base6 / 2.25 + c.base3 * 1.25) * L / 5.0;
}

double skill(const character_record& c, float level) {
    const double L = level;
    return (c.base1 / 2.25 + c.speed + c.base3 * 0.25) * L / 5.0;
}

double resistance(const character_record& c, float level) {
    const double L = level;
    return (c.base3 / 9.0 + c.base6 * 0.25) * L * 0.5;
}

double critical(const character_record& c) {
    return c.base6 * 0.5 + c.speed * 1.5;
}

double move(const character_record& c) {
    return c.speed * 1.75 + c.base1 * 0.5;
}

}  // namespace stats
}  // namespace brannock
