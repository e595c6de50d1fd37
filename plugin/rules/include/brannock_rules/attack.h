// Attack resolution: one attack between two fighters resolved into a damage
// number, with one random roll and critical hits.
//
// The resolution is a pure function of the records and the roll's draw: the
// plug-in puts the reads of the engine's entities, the draw from its
// generator, the damage log's account and the critical flag around it, and
// tools call it for any draw they like.
#pragma once

#include <cstdint>

#include "brannock_rules/generator.h"
#include "brannock_rules/stats.h"

namespace brannock {

// Everything one attack reads.
struct attack {
    character_record attacker;
    float attacker_level;
    character_record defender;
    float defender_level;
    std::int32_t weapon_magnitude;
    std::int32_t move_type;  // 0 weaponry, 1 ether, 2 skill; anything else is plain
    std::int32_t move_magnitude;
    std::int32_t mastery_min;  // percent
    std::int32_t mastery_max;
    int draw;  // 0 to draw_count - 1, from the random generator
};

// Every quantity of a resolution, in the order it is computed and logged.
struct attack_result {
    double weapon_magnitude;     // Wm
    double attacker_skill;       // S
    double weapon_force;         // W = Wm * (S / 50 + 1)
    std::int32_t move_type;      // t
    double move_magnitude;       // Mm
    double move_skill;           // K, chosen by t
    double move_force;           // M = Mm * (K + 1)
    double force;                // F = M + W
    double defender_endurance;   // E
    double defender_resistance;  // Rd
    double defender_speed;       // Sd
    double defense;              // D, chosen by t
    double raw_damage;           // R = F - D
    double minimum_factor;       // fmin
    double maximum_factor;       // fmax
    double roll;                 // u, 0 to 1 inclusive
    double delta;                // d = fmax - fmin
    double final_factor;         // ff = d * u + fmin
    double critical_rating;      // C, in percent
    double award_factor;         // A: 3 on a critical roll, else 1
    int damage;                  // n, a whole number that fits a var
    bool critical;
};

attack_result resolve_attack(const attack& a);

// An attack as its account shows it: the records' numbers and the values of
// the derived stats it reads, everything its arithmetic starts from. A stat
// value is the whole var the stat's export returns, as a 32-bit float.
struct attack_numbers {
    std::int32_t weapon_magnitude;  // Wm
    double attacker_skill;          // S
    std::int32_t move_type;         // t
    std::int32_t move_magnitude;    // Mm
    // The attacker's weaponry for a weaponry move, its ether for an ether
    // move; no other move type reads it (a skill move's K is S).
    double attacker_move_stat;
    std::int32_t defender_endurance;  // E
    double defender_resistance;       // Rd
    std::int32_t defender_speed;      // Sd
    std::int32_t mastery_min;         // percent
    std::int32_t mastery_max;
    double critical_rating;  // C
};

// The same resolution in two steps, for tools that look at every roll of one
// matchup: prepare_attack works out everything the draw does not change
// (the roll's fields are left 0), finish_attack the rest for one draw.
// finish_attack(prepare_attack(a), a.draw) is resolve_attack(a), bit for bit.
attack_result prepare_attack(const attack& a);
void finish_attack(attack_result& r, int draw);
// prepare_attack from the stats' values on: prepare_attack(a) is
// prepare_numbers of a's numbers, bit for bit, so a tool that knows only
// what an account shows (the damage log's audit) works it out as the game does.
attack_result prepare_numbers(const attack_numbers& n);

// A draw decides the attack through its roll, the draw's remainder by
// roll_count.
inline constexpr int roll_count = 1000;
constexpr int roll_of_draw(int draw) {
    return draw % roll_count;
}

// How many of the draw_count draws give a roll: as every draw comes up
// equally often over the generator's period, these are the rolls' exact
// weights. Roll k comes up 33 times in 32768 draws for k below 768 and 32
// times for the rest.
constexpr std::uint32_t roll_weight(int roll) {
    return roll < static_cast<int>(draw_count % roll_count) ? 33 : 32;
}

// The damage and flag of each roll 0 to roll_count - 1 of a prepared attack,
// at a few operations per roll.
struct roll_outcome {
    int damage;
    bool critical;
};
void roll_table(const attack_result& prepared, roll_outcome (&table)[roll_count]);

}  // namespace brannock
