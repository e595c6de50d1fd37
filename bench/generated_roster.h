// The benchmarks' generated rosters (the tests' largest ones too). The
// first: 64 characters at levels 1 to 20 (a third of them half a level up),
// 4 weapons and 8 moves, every character with all of them: 129,024 matchups.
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

// Characters (at levels 1, 2, ...) with the plug-in's capacities of moves
// (512) and weapons (256) and no lists, so that each fights with every one:
// 4 of them make 1,572,864 matchups, the most of any roster this size (some
// 44 KB), and 256 of them 8,556,380,160. moves and weapons: fewer of them.
inline std::string largest_roster(int characters = 4, int moves = 512, int weapons = 256) {
    std::ostringstream text;
    for (int c = 0; c < characters; ++c)
        text << "[[character]]\nname = \"c" << c << "\"\nlevel = " << c + 1
             << "\nbase1 = 10\nendurance = 12\nbase3 = 8\nspeed = 6\nbase5 = 14\nbase6 = 9\n";
    for (int w = 0; w < weapons; ++w)
        text << "[[weapon]]\nname = \"w" << w << "\"\nmagnitude = " << w % 20 + 2 << "\n";
    for (int m = 0; m < moves; ++m)
        text << "[[move]]\nname = \"m" << m << "\"\ntype = " << m % 4
             << "\nmagnitude = " << m % 8 + 1 << "\nmastery = [80, 120]\n";
    return text.str();
}

// Characters at levels 17 to 20 whose matchups spread over a thousand
// distinct damages (a mastery range from 1 to 1000), as many outcomes as
// a matchup has: some 110 KB of JSON each. 4 characters with 64 moves and
// 32 weapons make 24,576 matchups.
inline std::string wide_roster(int characters = 4, int moves = 64, int weapons = 32) {
    std::ostringstream text;
    for (int c = 0; c < characters; ++c)
        text << "[[character]]\nname = \"c" << c << "\"\nlevel = " << 17 + c % 4
             << "\nbase1 = 10\nendurance = 12\nbase3 = 8\nspeed = 6\nbase5 = 14\nbase6 = 9\n";
    for (int w = 0; w < weapons; ++w)
        text << "[[weapon]]\nname = \"w" << w << "\"\nmagnitude = " << 30 + w << "\n";
    for (int m = 0; m < moves; ++m)
        text << "[[move]]\nname = \"m" << m << "\"\ntype = " << m % 4 << "\nmagnitude = " << 40 + m
             << "\nmastery = [1, 1000]\n";
    return text.str();
}

// A fight of per_side fighters a side and its rounds, at levels 10 to 20:
// fighters spread like a designer's, every number from a small fixed
// generator seeded with seed; each has a strong move it can pay for a few
// times, a cheaper one and a free one to fall back on; one fighter a side
// goes for the weakest foe.
inline std::string generated_fight(int per_side, int rounds, std::uint32_t seed) {
    std::uint32_t state = seed;
    auto next = [&](int lo, int hi) {
        state = state * 1664525u + 1013904223u;
        return lo + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
    };
    std::ostringstream text;
    std::string heroes, foes;
    for (int c = 0; c < 2 * per_side; ++c) {
        const std::string name = "fighter" + std::to_string(c);
        text << "[[character]]\nname = \"" << name << "\"\nlevel = " << next(10, 20)
             << "\nbase1 = " << next(1, 20) << "\nendurance = " << next(1, 20)
             << "\nbase3 = " << next(1, 20) << "\nspeed = " << next(1, 20)
             << "\nbase5 = " << next(1, 20) << "\nbase6 = " << next(1, 20) << "\nmoves = [\"move"
             << 3 * c << "\", \"move" << 3 * c + 1 << "\", \"move" << 3 * c + 2
             << "\"]\nweapons = [\"weapon" << c % 3 << "\"]\n"
             << (c % per_side == 1 ? "target = \"weakest\"\n" : "") << "\n";
        (c < per_side ? heroes : foes) += (c % per_side ? ", \"" : "\"") + name + "\"";
    }
    for (int w = 0; w < 3; ++w)
        text << "[[weapon]]\nname = \"weapon" << w << "\"\nmagnitude = " << next(2, 14) << "\n\n";
    for (int m = 0; m < 6 * per_side; ++m) {
        const int low = next(60, 100);
        const int cost = m % 3 == 0 ? next(20, 60) : m % 3 == 1 ? next(5, 20) : 0;
        text << "[[move]]\nname = \"move" << m << "\"\ntype = " << m % 4
             << "\nmagnitude = " << next(1, 8) << "\nmastery = [" << low << ", "
             << low + next(0, 60) << "]\ncost = " << cost << "\n\n";
    }
    text << "[[fight]]\nname = \"generated\"\nheroes = [" << heroes << "]\nfoes = [" << foes
         << "]\nrounds = " << rounds << "\n";
    return text.str();
}
