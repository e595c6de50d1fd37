/*
 * Answers last_critical() from one file-local flag.
 */
#include "damage/damage.h"

namespace brannock {
namespace {
// Shared by all threads, unlike next_draw()'s generator; zero before any attack.
int last_critical_flag = 0;
}

bool last_critical() { return last_critical_flag != 0; }

}  // namespace brannock
