// What a start-up script registers with the plug-in, recorded as the script
// runs and written as a roster that tarnvale-balance reads as it is: the
// script is the source of the numbers, and the roster it makes can be held
// against the designers' (tarnvale-balance compare).
//
// Watching every call of the plug-in and every entity made (script::watch),
// it keeps, the way the plug-in's tables keep them:
//
//   - each character of stat_register_a and stat_register_b, named after the
//     script's name that receives its id, at the levels the script uses it
//     at: the entities made of it, the stat calls with a level, the attacks;
//     with the moves and weapons of its attacks, in the order of their first;
//   - each weapon of weapon_register, named after its model file (its name
//     without folder and extension, '_' read as a space: "troll club" for
//     "models/troll_club.mdl");
//   - each move of move_register, named by its registered name, with what
//     move_set_magnitude, move_set_mastery and move_set_effect give it; a
//     mastery set on an id before its move is registered stays, as the
//     plug-in's table keeps it.
//
// Each kind is written in the order of its ids. After each value a comment
// names the script line that gave it ("# tarnvale.wdl:70"), which
// tarnvale-balance reads back to name both places of a difference; a value
// set more than once is written as last set, the earlier settings in its
// comment, and whatever was registered or set after the first attack says
// so. A character used at several levels is written at the first, the
// others in its comment; one used at none at level 1, its comment saying so.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "standin/script.h"

namespace standin {

class registration_record {
  public:
    // script_file: the script's name as its lines are named in errors.
    explicit registration_record(std::string script_file);

    void seen(const script_event& event);
    // The roster, in TOML.
    std::string roster_text() const;

  private:
    // A number the script passed, and the line and time it did.
    struct placed {
        var raw = 0;
        int line = 0;
        bool after_battle = false;  // after the first attack
    };
    struct character_entry {
        std::string variable;          // "" when the id went to no name
        placed first[3];               // base1, endurance, base3: line 0 when never given
        placed second[3];              // speed, base5, base6
        std::vector<placed> levels{};  // each level at its first use
        std::vector<std::pair<int, int>> moves{}, weapons{};  // index and its first attack's line
    };
    struct weapon_entry {
        std::string variable, file;
        placed magnitude;
    };
    struct move_entry {
        std::string variable, name, action;
        placed cost, type;
        std::vector<placed> magnitude{};                       // the first: move_register's 1
        std::vector<std::pair<placed, placed>> mastery{};      // empty: never set
        std::vector<std::pair<std::string, placed>> effect{};  // empty: none
    };

    void call(const script_event& event);
    void level_used(var character, var level, int line);
    void attack(const script_event& event);
    move_entry* move_at(var id);

    std::string file_;
    int first_attack_ = 0;  // its line, 0 before it
    placed pending_[3];     // the first half of the next character
    std::vector<character_entry> characters_;
    std::vector<weapon_entry> weapons_;
    std::vector<move_entry> moves_;
    // Mastery ranges set on ids not registered yet: the move registered
    // there keeps it.
    std::map<int, std::pair<placed, placed>> early_mastery_;
};

}  // namespace standin
