// What a start-up script registered with the plug-in, as the stand-in
// engine records it while the script runs (read/registrations_file.h reads
// the record), and where it differs from a roster: entries of each kind
// paired by registration order, the order that gives the ids.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "compute/roster.h"

namespace tarnvale_balance {

// One character, weapon or move of the script.
struct registered_entry {
    std::string variable;  // the script's name that holds its id, "" for none
    // By key ("name", "level", "magnitude", "mastery", ...): the script's
    // line that gave the value, "tarnvale.wdl:70".
    std::map<std::string, std::string> places;
    bool level_used = true;  // a character the script used at some level
};

struct script_registrations {
    std::string script;  // the script's file, as the places name it
    roster numbers;      // the record, read as the roster it is
    std::vector<registered_entry> characters, weapons, moves;
};

enum class entry_kind { character, weapon, move };

struct registration_difference {
    entry_kind kind;
    std::size_t index;  // in registration order, from 0
    // both: the entry is in each, and the values of key differ.
    enum class presence { both, script_only, roster_only } present = presence::both;
    std::string key{};
};

// Every difference, entry by entry (the characters, the weapons, then the
// moves), an entry's keys in the order a roster writes them: a character's
// level and base stats; a weapon's model file and magnitude; a move's name,
// action, type, cost, magnitude, mastery and effect. Numbers are compared
// as the plug-in takes them: a level as its var, the others by their whole
// part. A weapon's file and a move's action and effect are compared only
// where the roster gives them, and a level only where the script uses the
// character at one.
std::vector<registration_difference> compare_registrations(const script_registrations& s,
                                                           const roster& r);

}  // namespace tarnvale_balance
