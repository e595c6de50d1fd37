// Number texts of the damage log and the pop-up numbers' panel definitions,
// exactly as "%d" and "%f" are defined:
// signed decimal whole numbers, and reals with six decimals rounded to the
// nearest (ties to even) from the exact binary value, with at least one whole
// digit and a '-' on every negative value, -0.0 included. They are formatted
// here rather than by the C runtime so that the log holds the same bytes on
// every platform, and quickly enough to write an account per attack.
#pragma once

#include <cstddef>

namespace brannock {

// Both write at out and return the end of the text; they need at most
// number_text_room bytes and never write a terminating zero.
inline constexpr std::size_t number_text_room = 260;

// Every int, INT_MIN included.
char* whole_text(int n, char* out);

// Every finite double is written exactly. A text longer than the room leaves
// its first number_text_room - 1 characters (what a bounded printf of that
// size leaves before its zero): values from 1e252 on and from -1e251 down.
// Infinities are "inf" and "-inf", NaNs "nan" and "-nan" by their sign bit.
char* real_text(double x, char* out);

}  // namespace brannock
