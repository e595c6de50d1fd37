#include "brannock_rules/attack.h"

#include <cmath>

#include "brannock_rules/var.h"

namespace brannock {
namespace {

// A stat as an attack sees it: the whole var the stat's export would return
// for the same character and level, as a 32-bit float.
double stat_value(double derived) {
    return var_to_float(whole_var(derived));
}

// The arithmetic from the stats' values on, for either source of them: the
// numbers of an account, or a character's stats, which are worked out where
// they are first read and only when the move type reads them. Each line is
// one double operation in the order written; "/" is a true division.
// Whole-number fields enter exactly.
template <class Source>
[[gnu::always_inline]] inline attack_result prepared(const Source& s) {
    attack_result r{};
    r.weapon_magnitude = s.weapon_magnitude();
    r.attacker_skill = s.attacker_skill();
    r.weapon_force = r.weapon_magnitude * (r.attacker_skill / 50.0 + 1.0);

    r.move_type = s.move_type();
    r.move_magnitude = s.move_magnitude();
    switch (r.move_type) {
        case 0:
            r.move_skill = s.attacker_weaponry();
            break;
        case 1:
            r.move_skill = s.attacker_ether();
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

    r.defender_endurance = s.defender_endurance();
    r.defender_resistance = s.defender_resistance();
    r.defender_speed = s.defender_speed();
    switch (r.move_type) {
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
    r.minimum_factor = s.mastery_min() / 100.0;
    r.maximum_factor = s.mastery_max() / 100.0;
    r.delta = r.maximum_factor - r.minimum_factor;
    r.critical_rating = s.critical_rating();
    return r;
}

struct from_numbers {
    const attack_numbers& n;
    std::int32_t weapon_magnitude() const { return n.weapon_magnitude; }
    double attacker_skill() const { return n.attacker_skill; }
    std::int32_t move_type() const { return n.move_type; }
    std::int32_t move_magnitude() const { return n.move_magnitude; }
    double attacker_weaponry() const { return n.attacker_move_stat; }
    double attacker_ether() const { return n.attacker_move_stat; }
    std::int32_t defender_endurance() const { return n.defender_endurance; }
    double defender_resistance() const { return n.defender_resistance; }
    std::int32_t defender_speed() const { return n.defender_speed; }
    std::int32_t mastery_min() const { return n.mastery_min; }
    std::int32_t mastery_max() const { return n.mastery_max; }
    double critical_rating() const { return n.critical_rating; }
};

struct from_records {
    const attack& a;
    std::int32_t weapon_magnitude() const { return a.weapon_magnitude; }
    double attacker_skill() const { return stat_value(stats::skill(a.attacker, a.attacker_level)); }
    std::int32_t move_type() const { return a.move_type; }
    std::int32_t move_magnitude() const { return a.move_magnitude; }
    double attacker_weaponry() const {
        return stat_value(stats::weaponry(a.attacker, a.attacker_level));
    }
    double attacker_ether() const { return stat_value(stats::ether(a.attacker, a.attacker_level)); }
    std::int32_t defender_endurance() const { return a.defender.endurance; }
    double defender_resistance() const {
        return stat_value(stats::resistance(a.defender, a.defender_level));
    }
    std::int32_t defender_speed() const { return a.defender.speed; }
    std::int32_t mastery_min() const { return a.mastery_min; }
    std::int32_t mastery_max() const { return a.mastery_max; }
    double critical_rating() const { return stat_value(stats::critical(a.attacker)); }
};

}  // namespace

attack_result prepare_numbers(const attack_numbers& n) {
    return prepared(from_numbers{n});
}

attack_result prepare_attack(const attack& a) {
    return prepared(from_records{a});
}

namespace {

// The part of a resolution the roll changes, one piece per quantity, shared
// by the game's one-roll path and the every-roll table so that both compute
// the same bits.
struct rolled {
    double roll, final_factor, award_factor;
    int damage;
    bool critical;
};

inline double roll_of(int roll_index) {
    // 999 as the divisor makes both ends of the mastery range reachable.
    return roll_index / 999.0;
}

inline double final_factor_of(const attack_result& r, double roll) {
    return r.delta * roll + r.minimum_factor;
}

// C / 100, the same for every roll. The same roll decides the factor and
// the critical hit, so a critical hit always comes from the low end of the
// mastery range.
inline double critical_threshold(const attack_result& r) {
    return r.critical_rating / 100.0;
}

inline double award_factor_of(bool critical) {
    return critical ? 3.0 : 1.0;
}

inline double real_damage(const attack_result& r, double final_factor, double award_factor) {
    return final_factor * r.raw_damage * award_factor;
}

// whole turns the real damage into the var's whole number.
template <class Whole>
inline rolled roll_step(const attack_result& r, double threshold, int roll_index, Whole whole) {
    rolled o;
    o.roll = roll_of(roll_index);
    o.final_factor = final_factor_of(r, o.roll);
    o.critical = threshold >= o.roll;
    o.award_factor = award_factor_of(o.critical);
    o.damage = whole(real_damage(r, o.final_factor, o.award_factor));
    return o;
}

}  // namespace

void finish_attack(attack_result& r, int draw) {
    const rolled o = roll_step(r, critical_threshold(r), roll_of_draw(draw), truncate_to_var_whole);
    r.roll = o.roll;
    r.final_factor = o.final_factor;
    r.critical = o.critical;
    r.award_factor = o.award_factor;
    r.damage = o.damage;
}

attack_result resolve_attack(const attack& a) {
    attack_result r = prepare_attack(a);
    finish_attack(r, a.draw);
    return r;
}

void roll_table(const attack_result& prepared, roll_outcome (&table)[roll_count]) {
    // Strictly inside the var's whole range truncation toward zero is the
    // processor's own conversion and saturation cannot apply; the call to
    // truncate_to_var_whole is kept for the rest (and NaN), so every damage
    // is its result. Calling it for every roll made the table almost twice
    // as dear (bench/count_balance_instructions).
    const auto whole = [](double x) {
        constexpr double beyond = -static_cast<double>(var_whole_min);
        return std::fabs(x) < beyond ? static_cast<int>(x) : truncate_to_var_whole(x);
    };
    const attack_result r = prepared;
    const double threshold = critical_threshold(r);
    // k / 999.0 never decreases as k grows, so the critical rolls are the
    // first ones: once a roll is past the threshold, every later one is.
    int k = 0;
    for (; k < roll_count; ++k) {
        const rolled o = roll_step(r, threshold, k, whole);
        if (!o.critical) break;
        table[k] = {o.damage, true};
    }
    // The rest are not critical.
    for (; k < roll_count; ++k) {
        const double roll = roll_of(k);
        table[k] = {whole(real_damage(r, final_factor_of(r, roll), award_factor_of(false))), false};
    }
}

}  // namespace brannock
