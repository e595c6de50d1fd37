// Lines end in CR LF and nothing else is translated.
#include "damage/log.h"

#include <cstddef>
#include <cstring>

#include "brannock_rules/account.h"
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
char account_text[24 * longest_text + 23 * number_text_room];

// The labels and line ends between two numbers, joined at compile time so
// that each is written with one copy.
template <std::size_t N>
struct joined_text {
    char bytes[N];
};

template <std::size_t N, std::size_t M>
constexpr void append(joined_text<N>& to, std::size_t& at, const char (&part)[M]) {
    for (std::size_t i = 0; i + 1 < M; ++i) to.bytes[at++] = part[i];
}

template <const auto&... parts>
inline constexpr auto joined = [] {
    joined_text<(0 + ... + (sizeof parts - 1))> t{};
    std::size_t at = 0;
    (append(t, at, parts), ...);
    return t;
}();

template <const auto&... parts>
char* text(char* out) {
    constexpr const auto& t = joined<parts...>;
    static_assert(sizeof t.bytes <= longest_text);
    std::memcpy(out, t.bytes, sizeof t.bytes);
    return out + sizeof t.bytes;
}

}  // namespace

bool open() {
    return log_file.open_emptied("log.txt");
}

void write_account(int weapon_index, int move_index, const attack_result& r) {
    using namespace account;
    if (!log_file.is_open()) return;
    char* p = account_text;
    p = text<weapon_heading, line_end, weapon_id>(p);
    p = whole_text(weapon_index, p);
    p = text<move_id>(p);
    p = whole_text(move_index, p);
    p = text<line_end, weapon_magnitude>(p);
    p = real_text(r.weapon_magnitude, p);
    p = text<line_end, attacker_skill>(p);
    p = real_text(r.attacker_skill, p);
    p = text<line_end, weapon_force>(p);
    p = real_text(r.weapon_force, p);
    p = text<line_end, move_type>(p);
    p = whole_text(r.move_type, p);
    p = text<line_end, move_magnitude>(p);
    p = real_text(r.move_magnitude, p);
    p = text<line_end, move_skill>(p);
    p = real_text(r.move_skill, p);
    p = text<line_end, move_force>(p);
    p = real_text(r.move_force, p);
    p = text<line_end, force>(p);
    p = real_text(r.force, p);
    p = text<line_end, defense_heading, line_end, defender_endurance>(p);
    p = real_text(r.defender_endurance, p);
    p = text<line_end, defender_resistance>(p);
    p = real_text(r.defender_resistance, p);
    p = text<line_end, defender_speed>(p);
    p = real_text(r.defender_speed, p);
    p = text<line_end, defense>(p);
    p = real_text(r.defense, p);
    p = text<line_end, result_heading, line_end, raw_damage>(p);
    p = real_text(r.raw_damage, p);
    p = text<line_end, minimum_factor>(p);
    p = real_text(r.minimum_factor, p);
    p = text<line_end, maximum_factor>(p);
    p = real_text(r.maximum_factor, p);
    p = text<line_end, roll>(p);
    p = real_text(r.roll, p);
    p = text<line_end, delta>(p);
    p = real_text(r.delta, p);
    p = text<line_end, final_factor>(p);
    p = real_text(r.final_factor, p);
    p = text<line_end, critical_rating>(p);
    p = real_text(r.critical_rating, p);
    p = text<line_end, award_factor>(p);
    p = real_text(r.award_factor, p);
    p = text<line_end, damage>(p);
    p = whole_text(r.damage, p);
    p = text<line_end>(p);
    log_file.write(account_text, static_cast<std::size_t>(p - account_text));
}

}  // namespace brannock::damage_log
