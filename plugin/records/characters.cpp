/*
 * Fighters fill a fixed table in two calls, and only the second moves the count, so the first half
 * must be stored before it.
 */
#include "records/characters.h"

namespace brannock {
namespace {

struct character_table {
    character_record records[character_capacity];
    int count;
};

character_table characters;
constexpr character_record empty_character = {};

}  // namespace

void register_character_first(int base1, int endurance, int base3) {
    if (characters.count >= character_capacity) return;
    character_record& c = characters.records[characters.count];
    c.base1 = base1;
    c.endurance = endurance;
    c.base3 = base3;
}

int register_character_second(int speed, int base5, int base6) {
    if (characters.count >= character_capacity) return no_record;
    character_record& c = characters.records[characters.count];
    c.speed = speed;
    c.base5 = base5;
    c.base6 = base6;
    // The old count is the id: the first character gets 0, the 256th gets 255.
    return characters.count++;
}

const character_record& character_at(int index) {
    // The bound is the capacity, not the count, so a free record reads as whatever it holds, zeros
    // at first.
    if (index < 0 || index >= character_capacity) return empty_character;
    return characters.records[index];
}

}  // namespace brannock
