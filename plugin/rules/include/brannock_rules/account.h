// The damage account's 25 lines: each line's label, exactly as the log writes
// it before the line's value, and the form of that value. The log writes its
// accounts from these labels and the audit of a log reads them back by them,
// so the two can never disagree about a byte.
#pragma once

#include <string_view>

namespace brannock::account {

inline constexpr int line_count = 25;

inline constexpr char weapon_heading[] = "====== Weapon Values ======";
inline constexpr char weapon_id[] = "Calculating damage for weapon ID ";
inline constexpr char move_id[] = " and move ID ";  // between the two ids of line 2
inline constexpr char weapon_magnitude[] = "Weapon Magnitude: ";
inline constexpr char attacker_skill[] = "Attacker's Skill: ";
inline constexpr char weapon_force[] = "Resulting Weapon Force: ";
inline constexpr char move_type[] = "Move Type: ";
inline constexpr char move_magnitude[] = "Move Magnitude: ";
inline constexpr char move_skill[] = "Associated Move Skill: ";
inline constexpr char move_force[] = "Resulting Move Force: ";
inline constexpr char force[] = "Resulting Force: ";
inline constexpr char defense_heading[] = "====== Defense Values ======";
inline constexpr char defender_endurance[] = "ENDURANCE: ";
inline constexpr char defender_resistance[] = "RESISTANCE: ";
inline constexpr char defender_speed[] = "SPEED: ";
inline constexpr char defense[] = "Resulting Defense: ";
inline constexpr char result_heading[] = "====== Final Result ======";
inline constexpr char raw_damage[] = "Raw Damage: ";
inline constexpr char minimum_factor[] = "Minimum Factor: ";
inline constexpr char maximum_factor[] = "Maximum Factor: ";
inline constexpr char roll[] = "Roll Factor: ";
inline constexpr char delta[] = "Delta: ";
inline constexpr char final_factor[] = "Final Factor: ";
inline constexpr char critical_rating[] = "Critical %: ";
inline constexpr char award_factor[] = "Critical Award Factor: ";
inline constexpr char damage[] = "*** ACTUAL DAMAGE ***: ";
// Every line ends so, and no other byte is translated.
inline constexpr char line_end[] = "\r\n";

// What follows a line's label: nothing (a heading), a whole number as "%d"
// writes it, a real as "%f" writes it, or line 2's two whole numbers with
// move_id between them.
enum class value_form { none, whole, real, weapon_and_move };

struct line {
    std::string_view label;
    value_form form;
};

// The lines in order: lines[0] is line 1.
inline constexpr line lines[line_count] = {
    {weapon_heading, value_form::none},
    {weapon_id, value_form::weapon_and_move},
    {weapon_magnitude, value_form::real},
    {attacker_skill, value_form::real},
    {weapon_force, value_form::real},
    {move_type, value_form::whole},
    {move_magnitude, value_form::real},
    {move_skill, value_form::real},
    {move_force, value_form::real},
    {force, value_form::real},
    {defense_heading, value_form::none},
    {defender_endurance, value_form::real},
    {defender_resistance, value_form::real},
    {defender_speed, value_form::real},
    {defense, value_form::real},
    {result_heading, value_form::none},
    {raw_damage, value_form::real},
    {minimum_factor, value_form::real},
    {maximum_factor, value_form::real},
    {roll, value_form::real},
    {delta, value_form::real},
    {final_factor, value_form::real},
    {critical_rating, value_form::real},
    {award_factor, value_form::real},
    {damage, value_form::whole},
};

}  // namespace brannock::account
