#include "damage/damage.h"
#include "engine/var.h"

namespace brannock {
namespace {

// A stat as an attack sees it: the whole var the stat's export would return
// for the same character and level, as a 32-bit float.
double stat_value(double derived) {
    return var_to_float(whole_var(derived));
}

}  // namespace

// Each line is one double operation in the order written; "/" is a true
// division. Whole-number fields enter exactly.
attack_result resolve_attack(const attack& a) {
    attack_result r{};
    const character_record& attacker = a.attacker;
    const character_record& defender = a.defender;

    r.weapon_magnitude = a.weapon_magnitude;
    r.attacker_skill = stat_value(stats::skill(attacker, a.attacker_level));
    r.weapon_force = r.weapon_magnitude * (r.attacker_skill / 50.0 + 1.0);

    r.move_type = a.move_type;
    r.move_magnitude = a.move_magnitude;
    switch (a.move_type) {
        case 0:
            r.move_skill = stat_value(stats::weaponry(attacker, a.attacker_level));
            break;
        case 1:
            r.move_skill = stat_value(stats::ether(attacker, a.attacker_level));
            break;
        case 2:
            r.move_skill = r.attacker_skill;
            break;
        default:
            r.move_skill = 0.0;
            break;
    }
    // Unlike the weapon, the move's skill is not divided by 50.
    r.move_force = r.move_magnitude * (r.move_skill + 1.0);
    r.force = r.move_force + r.weapon_force;

    r.defender_endurance = defender.endurance;
    r.defender_resistance = stat_value(stats::resistance(defender, a.defender_level));
    r.defender_speed = defender.speed;
    switch (a.move_type) {
        case 0:
            r.defense = r.defender_endurance / 25.0;
            break;
        case 1:
            r.defense = r.defender_resistance;
            break;
        case 2:
            r.defense = r.defender_speed / 10.0;
            break;
        default:
            r.defense = 0.0;
            break;
    }

    r.raw_damage = r.force - r.defense;
    r.minimum_factor = a.mastery_min / 100.0;
    r.maximum_factor = a.mastery_max / 100.0;
    // 999 as the divisor makes both ends of the mastery range reachable.
    r.roll = (a.draw % 1000) / 999.0;
    r.delta = r.maximum_factor - r.minimum_factor;
    r.final_factor = r.delta * r.roll + r.minimum_factor;
    r.critical_rating = stat_value(stats::critical(attacker));

    // The same roll decides the factor and the critical hit, so a critical
    // hit always comes from the low end of the mastery range.
    r.critical = r.critical_rating / 100.0 >= r.roll;
    r.award_factor = r.critical ? 3.0 : 1.0;
    r.damage = truncate_to_var_whole(r.final_factor * r.raw_damage * r.award_factor);
    return r;
}

}  // namespace brannock
