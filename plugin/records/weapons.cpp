/*
 * Weapons are appended to a fixed table, and a stored record is never changed or removed.
 */
#include "records/weapons.h"

#include "records/table.h"

namespace brannock {
namespace {

struct weapon_table {
    weapon_record records[weapon_capacity];
    int count;
};

weapon_table weapons;
constexpr weapon_record empty_weapon = {};

}  // namespace

int register_weapon(char* file, int magnitude) {
    if (weapons.count >= weapon_capacity) return no_record;
    weapons.records[weapons.count] = {file, magnitude};
    return weapons.count++;
}

const weapon_record& weapon_at(int index) {
    // A free record below the capacity also reads as empty, since static storage starts zeroed.
    if (index < 0 || index >= weapon_capacity) return empty_weapon;
    return weapons.records[index];
}

}  // namespace brannock
