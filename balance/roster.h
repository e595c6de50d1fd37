// A roster: the characters, weapons and moves a designer wants to weigh
// against each other, read from a TOML file with the numbers the game's
// scripts would pass.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "brannock_rules/stats.h"
#include "brannock_rules/tables.h"
#include "brannock_rules/var.h"

namespace tarnvale_balance {

// A number as the roster writes it and the var a script would pass for it.
struct written_number {
    brannock::var value = 0;
    std::string text;  // as written, in a form JSON accepts (no '+', no '_')
};

struct character {
    std::string name;
    written_number level;
    brannock::character_record record{};
    std::vector<int> moves;    // indexes into roster::moves
    std::vector<int> weapons;  // indexes into roster::weapons
};

struct weapon {
    std::string name;
    std::int32_t magnitude = 0;
};

struct move {
    std::string name;
    std::int32_t type = 0;
    std::int32_t magnitude = 0;
    std::int32_t mastery_min = 0;
    std::int32_t mastery_max = 0;
};

struct roster {
    std::string file;
    std::vector<character> characters;
    std::vector<weapon> weapons;
    std::vector<move> moves;
};

// The plug-in's tables: a roster that needs more could not be registered.
using brannock::character_capacity;
using brannock::move_capacity;
using brannock::weapon_capacity;

// Anything wrong with a roster, as "file:line:column: what was expected".
struct roster_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// file names the roster in messages and in the output.
roster parse_roster(std::string_view text, const std::string& file);
roster read_roster(const std::string& path);

}  // namespace tarnvale_balance
