// The floating-point state the rules are computed in.
//
// Every real operation of the rules is one IEEE double operation rounded to
// nearest. The caller's state need not be that: an engine may leave the SSE
// control register rounding toward zero, down or up, or flushing tiny values
// to zero, and a 3D device sets the x87 unit to single precision. The exports
// that compute reals run their rule through with_rule_fp_state, which sets
// round-to-nearest (SSE: no flush-to-zero, no denormals-are-zero, every
// exception masked; x87: double precision, round-to-nearest, every exception
// masked) for the rule's work and gives the caller's state back before the
// export returns.
//
// What is given back: MXCSR whole, its sticky exception flags included (a
// rule always raises some, inexact at least), and the x87 control word. The
// x87 status word (its exception flags, the stack) is neither saved nor
// given back: the rules compute in SSE, and the optimised plug-in runs no
// x87 instruction but the control word's own fnstcw and fldcw
// (tests/check_binary.cmake checks it), so the caller's x87 flags stay as
// they were.
#pragma once

#include <cstdint>

namespace brannock {

struct fp_state {
    std::uint32_t sse;  // MXCSR
    std::uint16_t x87;  // the x87 control word
};

inline constexpr std::uint32_t rule_sse_state = 0x1F80;
inline constexpr std::uint16_t rule_x87_state = 0x027F;

inline fp_state set_rule_fp_state() {
    fp_state caller;
    asm volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(caller.sse), "=m"(caller.x87) : : "memory");
    if (caller.sse != rule_sse_state) asm volatile("ldmxcsr %0" : : "m"(rule_sse_state) : "memory");
    if (caller.x87 != rule_x87_state) asm volatile("fldcw %0" : : "m"(rule_x87_state) : "memory");
    return caller;
}

// MXCSR holds the sticky exception flags too: it is always put back, so the
// flags the rule raised do not reach the caller.
inline void restore_fp_state(const fp_state& caller) {
    asm volatile("ldmxcsr %0" : : "m"(caller.sse) : "memory");
    if (caller.x87 != rule_x87_state) asm volatile("fldcw %0" : : "m"(caller.x87) : "memory");
}

// The rule is called through a function the optimiser may not see into
// (noipa: not inlined, not analysed as pure), so none of its arithmetic can be
// moved across the state changes around the call.
template <auto Rule, typename... Args>
[[gnu::noipa]] auto call_rule(Args... args) {
    return Rule(args...);
}

template <auto Rule, typename... Args>
inline auto with_rule_fp_state(Args... args) {
    const fp_state caller = set_rule_fp_state();
    const auto result = call_rule<Rule>(args...);
    restore_fp_state(caller);
    return result;
}

}  // namespace brannock
