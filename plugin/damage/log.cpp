// Lines end in CR LF and nothing else is translated.
#include "damage/log.h"

#include <cstddef>
#include <cstring>

#include "damage/number_text.h"
#include "engine/os.h"

namespace brannock::damage_log {
namespace {

os::exclusive_file log_file;

// One account is gathered here and written in one piece. Real numbers in an
// account stay far below 1e20 (whole-number inputs of at most 32 bits); a
// number whose text would not fit its 260 bytes is left out, and the writer
// hands on a full buffer early rather than ever running past it.
class account_buffer {
  public:
    void text(const char* s, std::size_t size) {
        if (size > sizeof bytes_ - used_) flush();
        std::memcpy(bytes_ + used_, s, size);
        used_ += size;
    }

    template <std::size_t N>
    void text(const char (&s)[N]) {
        text(s, N - 1);
    }

    void whole(int n) {
        make_room();
        used_ = static_cast<std::size_t>(whole_text(n, bytes_ + used_) - bytes_);
    }

    void real(double x) {
        make_room();
        used_ = static_cast<std::size_t>(real_text(x, bytes_ + used_) - bytes_);
    }

    void end_line() { text("\r\n"); }

    void flush() {
        log_file.write(bytes_, used_);
        used_ = 0;
    }

  private:
    void make_room() {
        if (sizeof bytes_ - used_ < number_text_room) flush();
    }

    char bytes_[4096] = {};  // initialised so the buffer is constant-initialised: no code at load
    std::size_t used_ = 0;
};

account_buffer account;

template <std::size_t N>
void real_line(const char (&label)[N], double x) {
    account.text(label);
    account.real(x);
    account.end_line();
}

template <std::size_t N>
void heading(const char (&label)[N]) {
    account.text(label);
    account.end_line();
}

}  // namespace

bool open() {
    return log_file.open_emptied("log.txt");
}

void write_account(int weapon_index, int move_index, const attack_result& r) {
    if (!log_file.is_open()) return;
    heading("====== Weapon Values ======");
    account.text("Calculating damage for weapon ID ");
    account.whole(weapon_index);
    account.text(" and move ID ");
    account.whole(move_index);
    account.end_line();
    real_line("Weapon Magnitude: ", r.weapon_magnitude);
    real_line("Attacker's Skill: ", r.attacker_skill);
    real_line("Resulting Weapon Force: ", r.weapon_force);
    account.text("Move Type: ");
    account.whole(r.move_type);
    account.end_line();
    real_line("Move Magnitude: ", r.move_magnitude);
    real_line("Associated Move Skill: ", r.move_skill);
    real_line("Resulting Move Force: ", r.move_force);
    real_line("Resulting Force: ", r.force);
    heading("====== Defense Values ======");
    real_line("ENDURANCE: ", r.defender_endurance);
    real_line("RESISTANCE: ", r.defender_resistance);
    real_line("SPEED: ", r.defender_speed);
    real_line("Resulting Defense: ", r.defense);
    heading("====== Final Result ======");
    real_line("Raw Damage: ", r.raw_damage);
    real_line("Minimum Factor: ", r.minimum_factor);
    real_line("Maximum Factor: ", r.maximum_factor);
    real_line("Roll Factor: ", r.roll);
    real_line("Delta: ", r.delta);
    real_line("Final Factor: ", r.final_factor);
    real_line("Critical %: ", r.critical_rating);
    real_line("Critical Award Factor: ", r.award_factor);
    account.text("*** ACTUAL DAMAGE ***: ");
    account.whole(r.damage);
    account.end_line();
    account.flush();
}

}  // namespace brannock::damage_log
