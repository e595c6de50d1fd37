// The random generator: the classic linear congruential generator. Every
// thread of the game has its own state, starting from generator_start and
// never seeded, so every new game rolls the same sequence (draws 41, 18467,
// 6334, ...).
#pragma once

#include <cstdint>

namespace brannock {

inline constexpr std::uint32_t generator_start = 1;
inline constexpr std::uint32_t generator_multiplier = 214013u;
inline constexpr std::uint32_t generator_increment = 2531011u;

constexpr std::uint32_t generator_next(std::uint32_t state) {
    return state * generator_multiplier + generator_increment;
}

// The draw a state yields: 0 to draw_count - 1, from bits 16 to 30.
inline constexpr std::uint32_t draw_count = 32768;
constexpr int generator_draw(std::uint32_t state) {
    return static_cast<int>((state >> 16) & (draw_count - 1));
}

// An odd increment and a multiplier of 1 modulo 4 give the full period
// modulo 2^32 (Hull and Dobell): the generator passes through every 32-bit
// state before it repeats, so over its period every draw comes up equally
// often, from 2^17 states each.
static_assert(generator_increment % 2 == 1 && generator_multiplier % 4 == 1);

}  // namespace brannock
