// A path to one number of a roster: KIND.NAME.KEY, as --set and --vary
// take it (read/overrides.h reads it; a sweep carries it on each axis).
#pragma once

#include <string>

namespace tarnvale_balance {

struct roster_path {
    std::string kind, name, key;
    int end = -1;      // mastery.min: 0, mastery.max: 1; -1: the whole key
    std::string text;  // as written
};

}  // namespace tarnvale_balance
