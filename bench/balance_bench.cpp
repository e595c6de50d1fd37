// tarnvale-balance's costs: one matchup's full roll table (everything the
// roll does not change once, then the 1,000 rolls), one matchup's odds, and
// a generated roster of 64 characters with 8 moves and 4 weapons each
// (129,024 matchups, knock-out up to 4 hits) end to end.
//
//   build/linux/bin/balance_bench                      the timings
//   build/linux/bin/balance_bench --tables N           N roll tables, for
//                                                      bench/count_balance_instructions
//   build/linux/bin/balance_bench --write-roster FILE  the generated roster, to time the
//                                                      program itself on it
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "explore.h"
#include "odds.h"
#include "output.h"
#include "roster.h"

using namespace tarnvale_balance;

namespace {

// Stats spread like a designer's: every number from a small fixed generator.
std::string generated_roster() {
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

const brannock::character_record hero{10, 12, 8, 6, 14, 9};
const brannock::attack check_attack{hero, 5.0f, hero, 5.0f, 10, 0, 3, 80, 120, 0};

// Out of line so that callgrind can count exactly this.
[[gnu::noinline]] void full_roll_table(const brannock::attack& a,
                                       brannock::roll_outcome (&table)[brannock::roll_count]) {
    brannock::roll_table(brannock::prepare_attack(a), table);
}

void BM_full_roll_table(benchmark::State& state) {
    brannock::roll_outcome table[brannock::roll_count];
    for (auto _ : state) {
        full_roll_table(check_attack, table);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_full_roll_table);

// For comparison: the game's one-roll resolution 1,000 times.
void BM_thousand_resolutions(benchmark::State& state) {
    brannock::attack a = check_attack;
    for (auto _ : state) {
        for (int k = 0; k < brannock::roll_count; ++k) {
            a.draw = k;
            benchmark::DoNotOptimize(brannock::resolve_attack(a));
        }
    }
}
BENCHMARK(BM_thousand_resolutions);

void BM_matchup_odds(benchmark::State& state) {
    const roster r = parse_roster(generated_roster(), "generated.toml");
    const int hits = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(work_out(r, matchup{0, 1, 0, 0}, hits));
}
BENCHMARK(BM_matchup_odds)->Arg(4)->Arg(5);

void BM_generated_roster_end_to_end(benchmark::State& state) {
    const std::string text = generated_roster();
    const unsigned threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        const roster r = parse_roster(text, "generated.toml");
        const std::vector<matchup> chosen = select(r, filters{});
        if (chosen.size() != 129024) state.SkipWithError("not 129,024 matchups");
        const std::vector<matchup_view> views = work_out_all(r, chosen, 4, false, 0, threads);
        std::ostringstream out;
        write_table(out, r, views);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_generated_roster_end_to_end)
    ->Arg(1)
    ->Arg(std::max(1u, std::thread::hardware_concurrency()))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--tables") == 0) {
        const int count = std::atoi(argv[2]);
        brannock::roll_outcome table[brannock::roll_count];
        long long total = 0;
        for (int i = 0; i < count; ++i) {
            full_roll_table(check_attack, table);
            total += table[41].damage;
        }
        std::printf("%d roll tables (check sum %lld)\n", count, total);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-roster") == 0) {
        std::ofstream(argv[2], std::ios::binary) << generated_roster();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
