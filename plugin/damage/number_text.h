// Number texts of the damage log, exactly as "%d" and "%f" are defined:
// signed decimal whole numbers, and reals with six decimals rounded to the
// nearest (ties to even) with at least one whole digit. They are formatted
// here rather than by the C runtime so that the log holds the same bytes on
// every platform, and quickly enough to write an account per attack.
#pragma once

#include <cstddef>

namespace brannock {

// Both write at out and return the end of the text; they need at most
// number_text_room bytes and never write a terminating zero.
inline constexpr std::size_t number_text_room = 260;

char* whole_text(int n, char* out);
char* real_text(double x, char* out);

}  // namespace brannock
