// Characters: the table of fighters, registered by the scripts in two
// halves. Their records and derived stats are the rules library's
// (brannock_rules/stats.h).
#pragma once

#include "brannock_rules/stats.h"
#include "brannock_rules/tables.h"
#include "brannock_rules/var.h"
#include "records/table.h"

namespace brannock {

// First half of a character: written into the first free record; the count
// does not move, so a second call overwrites the first.
void register_character_first(int base1, int endurance, int base3);
// Second half: completes the first free record and returns its index, or
// no_record when all 256 are taken (nothing is then stored).
int register_character_second(int speed, int base5, int base6);

// The record at an index; an index outside the table reads as six zeros.
const character_record& character_at(int index);

}  // namespace brannock
