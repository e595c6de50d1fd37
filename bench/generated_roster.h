// The benchmarks' generated roster: 64 characters at levels 1 to 20 (a
// third of them half a level up), 4 weapons and 8 moves, every character
// with all of them: 129,024 matchups.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

// Stats spread like a designer's: every number from a small fixed generator.
inline std::string generated_roster() {
    std::uint32_t state = 12345;
    auto next = [&](int lo, int hi) {
        state = state * 1664525u + 1013904223u;
        return lo + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
    };
    std::ostringstream text;
    for (int c = 0; c < 64; ++c) {
        text << "[[character]]\nname = \"fighter" << c << "\"\nlevel = " << next(1, 20)
             << (c % 3 == 0 ? ".5" : "") << "\nbase1 = " << next(1, 20)
             << "\nendurance = " << next(1, 20) << "\nbase3 = " << next(1, 20)
             << "\nspeed = " << next(1, 20) << "\nbase5 = " << next(1, 20)
             << "\nbase6 = " << next(1, 20) << "\n\n";
    }
    for (int w = 0; w < 4; ++w)
        text << "[[weapon]]\nname = \"weapon" << w << "\"\nmagnitude = " << next(2, 14) << "\n\n";
    for (int m = 0; m < 8; ++m) {
        const int low = next(60, 100);
        text << "[[move]]\nname = \"move" << m << "\"\ntype = " << m % 4
             << "\nmagnitude = " << next(1, 8) << "\nmastery = [" << low << ", "
             << low + next(0, 60) << "]\n\n";
    }
    return text.str();
}
