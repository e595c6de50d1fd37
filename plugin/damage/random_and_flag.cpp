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

// One state per thread, in the thread's word. A thread that never drew holds
// 0 there; the state is kept XOR the start state, so that such a thread
// starts from it.
int next_draw() {
    const std::uint32_t state = generator_next(os::thread_word() ^ generator_start);
    os::set_thread_word(state ^ generator_start);
    return generator_draw(state);
}

}  // namespace brannock
