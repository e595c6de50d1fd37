#include "damage/damage.h"

namespace brannock {
namespace {

int last_critical_flag = 0;

// The classic linear congruential generator, one state per thread. On Linux
// the state sits in the threads' static TLS: the default model for a loaded
// library would have the C runtime allocate it on each thread's first draw.
#if defined(__linux__)
#define GENERATOR_TLS __attribute__((tls_model("initial-exec")))
#else
#define GENERATOR_TLS
#endif
thread_local std::uint32_t generator_state GENERATOR_TLS = 1;

}  // namespace

bool last_critical() {
    return last_critical_flag != 0;
}

void set_last_critical(bool critical) {
    last_critical_flag = critical ? 1 : 0;
}

int next_draw() {
    generator_state = generator_state * 214013u + 2531011u;
    return static_cast<int>((generator_state >> 16) & 0x7FFFu);
}

}  // namespace brannock
