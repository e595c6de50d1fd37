// Lines end in CR LF and nothing else is translated.
#include "damage/log.h"

#include <cstddef>
#include <cstring>

#include "brannock_rules/number_text.h"
#include "engine/os.h"

namespace brannock::damage_log {
namespace {

os::exclusive_file log_file;

// The texts between the numbers of an account are no longer than this.
constexpr std::size_t longest_text = 64;

// One account is gathered here and written in one piece. It always fits
// whole: 24 texts of at most longest_text bytes and 23 numbers of at most
// number_text_room bytes each, so it is written without a single check.
char account[24 * longest_text + 23 * number_text_room];

template <std::size_t N>
char* text(char* out, const char (&s)[N]) {
    static_assert(N - 1 <= longest_text);
    std::memcpy(out, s, N - 1);
    return out + N - 1;
}

}  // namespace

bool open() {
    return log_file.open_emptied("log.txt");
}

void write_account(int weapon_index, int move_index, const attack_result& r) {
    if (!log_file.is_open()) return;
    char* p = account;
    p = text(p, "====== Weapon Values ======\r\nCalculating damage for weapon ID ");
    p = whole_text(weapon_index, p);
    p = text(p, " and move ID ");
    p = whole_text(move_index, p);
    p = text(p, "\r\nWeapon Magnitude: ");
    p = real_text(r.weapon_magnitude, p);
    p = text(p, "\r\nAttacker's Skill: ");
    p = real_text(r.attacker_skill, p);
    p = text(p, "\r\nResulting Weapon Force: ");
    p = real_text(r.weapon_force, p);
    p = text(p, "\r\nMove Type: ");
    p = whole_text(r.move_type, p);
    p = text(p, "\r\nMove Magnitude: ");
    p = real_text(r.move_magnitude, p);
    p = text(p, "\r\nAssociated Move Skill: ");
    p = real_text(r.move_skill, p);
    p = text(p, "\r\nResulting Move Force: ");
    p = real_text(r.move_force, p);
    p = text(p, "\r\nResulting Force: ");
    p = real_text(r.force, p);
    p = text(p, "\r\n====== Defense Values ======\r\nENDURANCE: ");
    p = real_text(r.defender_endurance, p);
    p = text(p, "\r\nRESISTANCE: ");
    p = real_text(r.defender_resistance, p);
    p = text(p, "\r\nSPEED: ");
    p = real_text(r.defender_speed, p);
    p = text(p, "\r\nResulting Defense: ");
    p = real_text(r.defense, p);
    p = text(p, "\r\n====== Final Result ======\r\nRaw Damage: ");
    p = real_text(r.raw_damage, p);
    p = text(p, "\r\nMinimum Factor: ");
    p = real_text(r.minimum_factor, p);
    p = text(p, "\r\nMaximum Factor: ");
    p = real_text(r.maximum_factor, p);
    p = text(p, "\r\nRoll Factor: ");
    p = real_text(r.roll, p);
    p = text(p, "\r\nDelta: ");
    p = real_text(r.delta, p);
    p = text(p, "\r\nFinal Factor: ");
    p = real_text(r.final_factor, p);
    p = text(p, "\r\nCritical %: ");
    p = real_text(r.critical_rating, p);
    p = text(p, "\r\nCritical Award Factor: ");
    p = real_text(r.award_factor, p);
    p = text(p, "\r\n*** ACTUAL DAMAGE ***: ");
    p = whole_text(r.damage, p);
    p = text(p, "\r\n");
    log_file.write(account, static_cast<std::size_t>(p - account));
}

}  // namespace brannock::damage_log
