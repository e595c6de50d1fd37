#include "damage/damage.h"
#include "engine/os.h"

namespace brannock {
namespace {

int last_critical_flag = 0;

}  // namespace

bool last_critical() {
    return last_critical_flag != 0;
}

void set_last_critical(bool critical) {
    last_critical_flag = critical ? 1 : 0;
}

// The classic linear congruential generator, one state per thread in the
// thread's word. A thread that never drew holds 0 there; the state is kept
// XOR 1, so that such a thread starts from the state 1.
int next_draw() {
    const std::uint32_t state = (os::thread_word() ^ 1u) * 214013u + 2531011u;
    os::set_thread_word(state ^ 1u);
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

}  // namespace brannock
