// Pop-up number exports: convert the scripts' vars, run the rule, return 0.
// A new number takes the look of the latest attack: critical after a critical
// hit, normal otherwise (and before any attack).
#include "brannock_exports.h"
#include "damage/damage.h"
#include "engine/engine.h"
#include "engine/fp_state.h"
#include "popnum/popnum.h"

using namespace brannock;

BRANNOCK_EXPORT no_result BRANNOCK_CDECL popnum_init() {
    popnum_clear();
    return no_result{};
}

BRANNOCK_EXPORT no_result BRANNOCK_CDECL popnum_show_native(var pair_value, var screen_x,
                                                            var screen_y, var number) {
    popnum_show(last_critical(), pair_value, screen_x, screen_y, var_to_int(number));
    return no_result{};
}

namespace {

no_result step_every_number() {
    popnum_step(engine_time_step());
    return no_result{};
}

}  // namespace

// The frame step computes in the rules' own floating-point state.
BRANNOCK_EXPORT no_result BRANNOCK_CDECL popnum_handle() {
    return with_rule_fp_state<step_every_number>();
}
