// A roster: the characters, weapons and moves a designer wants to weigh
// against each other, with the numbers the game's scripts would pass (read
// from a TOML file by read/roster_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "brannock_rules/stats.h"
#include "brannock_rules/tables.h"
#include "brannock_rules/var.h"
#include "compute/tool_error.h"

namespace tarnvale_balance {

// A number as the roster writes it and the var a script would pass for it.
struct written_number {
    brannock::var value = 0;
    std::string text;  // as written, in a form JSON accepts (no '+', no '_')
};

// What the roster gives for one key of a table, and where: for warnings, for
// the changes of the command line (read/overrides.h) and for saving changes
// into the file in place (read/roster_edit.h).
struct written_value {
    std::string place;      // "file:line:column", or the command line's words that gave it
    written_number number;  // a number's var and text as written; 0 and "" for the rest
    // The bytes of the file's text that write the value, counted from the
    // start of the text read (a byte-order mark included); no_offset for a
    // value the command line gave.
    static constexpr std::size_t no_offset = static_cast<std::size_t>(-1);
    std::size_t offset = no_offset, length = 0;
};
// By key: every key the table writes ("name", "level", "magnitude",
// "moves", ...), with "mastery[0]" and "mastery[1]" for the range's numbers,
// "heroes[i]" and "foes[i]" for a fight's fighters. A key the table leaves
// out is missing.
using written_values = std::map<std::string, written_value>;

// Whom a character attacks in a fight: the first standing foe in the foes'
// listed order, or the standing foe with the lowest HP.
enum class target_rule { first, weakest };

struct character {
    std::string name;
    written_number level;
    brannock::character_record record{};
    std::vector<int> moves;    // indexes into roster::moves
    std::vector<int> weapons;  // indexes into roster::weapons
    target_rule target = target_rule::first;
    written_values written;
};

struct weapon {
    std::string name;
    std::int32_t magnitude = 0;
    std::string file;  // the model file weapon_register is given; "" when the roster leaves it out
    written_values written;
};

struct move {
    std::string name;
    std::int32_t type = 0;
    std::int32_t magnitude = 0;
    std::int32_t mastery_min = 0;
    std::int32_t mastery_max = 0;
    std::int32_t cost = 0;  // as move_register takes it: the script number's whole part
    // The script functions move_register and move_set_effect are given; ""
    // when the roster leaves them out.
    std::string action, effect;
    written_values written;
};

// The turn order of a fight's rounds: the heroes, then the foes, each side in
// its listed order; or every fighter by stat_move, high to low.
enum class fight_order { sides, speed };

struct fight {
    std::string name;
    std::vector<int> heroes, foes;  // indexes into roster::characters
    int rounds = 20;
    fight_order order = fight_order::sides;
    written_values written;
};

struct roster {
    std::string file;
    std::vector<character> characters;
    std::vector<weapon> weapons;
    std::vector<move> moves;
    std::vector<fight> fights;
};

// The plug-in's tables: a roster that needs more could not be registered.
using brannock::character_capacity;
using brannock::move_capacity;
using brannock::weapon_capacity;
// A fight's size and length.
inline constexpr std::size_t fighter_limit = 8;
inline constexpr int round_limit = 100;
// A name's length: room for any name a designer gives, while no name can
// swell a table, a report or a message past reading.
inline constexpr std::size_t most_name_bytes = 256;

}  // namespace tarnvale_balance
