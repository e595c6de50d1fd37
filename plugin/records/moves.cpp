/*
 * Moves are appended to a fixed table and never removed, so an id and its record's address stay
 * good.
 */
#include "records/moves.h"

#include "records/table.h"

namespace brannock {
namespace {

struct move_table {
    move_record records[move_capacity];
    int count;
};

move_table moves;
constexpr move_record empty_move = {};

}  // namespace

int register_move(char* name, script_handle action, int cost, int type) {
    if (moves.count >= move_capacity) return no_record;
    move_record& m = moves.records[moves.count];
    m.name = name;
    m.cost = cost;
    m.action = action;
    m.type = type;
    m.magnitude = 1;
    // move_effect_function tests this name before it runs the handle, so null keeps the move
    // without an effect.
    m.effect_name = nullptr;
    return moves.count++;
}

const move_record& move_at(int index) {
    if (index < 0 || index >= move_capacity) return empty_move;
    return moves.records[index];
}

move_record* move_to_change(int index) {
    // Free records pass too: with 3 moves registered, id 3 can already be changed.
    if (index < 0 || index >= move_capacity) return nullptr;
    return &moves.records[index];
}

}  // namespace brannock
