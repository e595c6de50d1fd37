// tarnvale-balance's costs: one matchup's full roll table (everything the
// roll does not change once, then the 1,000 rolls), one matchup's odds, the
// knock-out chances of a tough defender over 50 and 64 hits and of a feeble
// attacker's heavy weapon against the toughest (sums over millions) over 3
// and 64 hits, hits to 50% on typical and hard matchups, and a generated
// roster of 64 characters with 8 moves and 4 weapons each (129,024
// matchups, knock-out up to 4 hits) end to end.
//
//   build/linux/bin/balance_bench [benchmark options]  the timings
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

#include "compute/matchups.h"
#include "compute/odds.h"
#include "compute/roster.h"
#include "generated_roster.h"
#include "read/roster_file.h"
#include "show/matchup_output.h"

using namespace tarnvale_balance;

namespace {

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

// Attacker level 10 with all six stats 10, a defender the same but base5
// 4000 (max HP 73,369), weapon magnitude 100, a plain move of magnitude 10
// with mastery [1, 1000]: damages 5 to 1,760, knock-out from 42 hits on.
std::string tough_roster() {
    const char* const stats = "base1 = 10\nendurance = 10\nbase3 = 10\nspeed = 10\nbase6 = 10\n";
    return std::string("[[character]]\nname = \"a\"\nlevel = 10\nbase5 = 10\n") + stats +
           "[[character]]\nname = \"d\"\nlevel = 10\nbase5 = 4000\nmoves = []\n" + stats +
           "[[weapon]]\nname = \"w\"\nmagnitude = 100\n[[move]]\nname = \"m\"\ntype = 5\n"
           "magnitude = 10\nmastery = [1, 1000]\n";
}

// The knock-out chances of a roster's first matchup over state.range(0) hits.
void time_knock_out(benchmark::State& state, const std::string& roster_text) {
    const roster r = parse_roster(roster_text, "roster.toml");
    const matchup_odds odds = work_out(r, matchup{0, 1, 0, 0}, 1);
    const int hits = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(knock_out(odds.outcomes, odds.defender_max_hp, hits));
}

void BM_tough_knock_out(benchmark::State& state) {
    time_knock_out(state, tough_roster());
}
BENCHMARK(BM_tough_knock_out)->Arg(50)->Arg(64)->Unit(benchmark::kMillisecond);

// An attacker of level 1/1024 with all stats 0, a defender of level 20 with
// all stats 2,000,000 (max HP 2,097,151), a weapon of magnitude 2,000,000 and
// a weaponry move of magnitude 100,000 with mastery [1, 1000]: damages 40,400
// to 2,097,151, most rolls saturated, so that three hits make sums over
// more than the largest transform, yet few.
std::string far_apart_roster() {
    std::string feeble = "[[character]]\nname = \"feeble\"\nlevel = 0.0009765625\n";
    std::string tough = "[[character]]\nname = \"tough\"\nlevel = 20\nmoves = []\n";
    for (const char* stat : {"base1", "endurance", "base3", "speed", "base5", "base6"}) {
        feeble += std::string(stat) + " = 0\n";
        tough += std::string(stat) + " = 2000000\n";
    }
    return feeble + tough +
           "[[weapon]]\nname = \"heavy\"\nmagnitude = 2000000\n[[move]]\nname = \"m\"\n"
           "type = \"weaponry\"\nmagnitude = 100000\nmastery = [1, 1000]\n";
}

void BM_far_apart_knock_out(benchmark::State& state) {
    time_knock_out(state, far_apart_roster());
}
BENCHMARK(BM_far_apart_knock_out)->Arg(3)->Arg(64)->Unit(benchmark::kMillisecond);

// Hits to 50% beyond the knock-out chances worked out (4 hits): the
// generated roster's matchups of its first attacker, one after another (a
// typical case, most answers from 5 to 20 hits); the tough defender (78
// hits, bounds on grids of damages); an exact tie at 79 hits of damages 0 or
// 2,000 (bounds cannot decide it: an exact count of 79 hits); a never (one
// point of damage now and then against 30 HP).
void BM_hits_to_half(benchmark::State& state) {
    struct case_odds {
        std::vector<outcome> outcomes;
        int hp;
        std::vector<cpp_rational> ko;
    };
    std::vector<case_odds> cases;
    const auto add = [&](std::vector<outcome> o, int hp) {
        cases.push_back({o, hp, knock_out(o, hp, 4)});
    };
    switch (state.range(0)) {
        case 0: {
            const roster r = parse_roster(generated_roster(), "generated.toml");
            for (const matchup& m : select(r, filters{"fighter0", {}, {}, {}})) {
                const matchup_odds odds = work_out(r, m, 4);
                cases.push_back({odds.outcomes, odds.defender_max_hp, odds.ko});
            }
            state.SetLabel("typical: fighter0's 2,016 matchups");
            break;
        }
        case 1: {
            const matchup_odds odds =
                work_out(parse_roster(tough_roster(), "tough.toml"), matchup{0, 1, 0, 0}, 4);
            cases.push_back({odds.outcomes, odds.defender_max_hp, odds.ko});
            state.SetLabel("the tough defender: 78 hits");
            break;
        }
        case 2:
            add({{0, false, 16384}, {2000, false, 16384}}, 80000);
            state.SetLabel("an exact tie at 79 hits");
            break;
        default:
            add({{0, false, 32000}, {1, false, 768}}, 30);
            state.SetLabel("never in 1,000 hits");
    }
    for (auto _ : state)
        for (const case_odds& c : cases)
            benchmark::DoNotOptimize(find_hits_to_half(c.outcomes, c.hp, c.ko));
}
BENCHMARK(BM_hits_to_half)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_generated_roster_end_to_end(benchmark::State& state) {
    const std::string text = generated_roster();
    const unsigned threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        const roster r = parse_roster(text, "generated.toml");
        const std::vector<matchup> chosen = select(r, filters{});
        if (chosen.size() != 129024) state.SkipWithError("not 129,024 matchups");
        const std::vector<matchup_view> views = work_out_all(r, chosen, {4, false, 0}, threads);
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
    const bool tables = argc > 1 && std::strcmp(argv[1], "--tables") == 0;
    const bool write_roster = argc > 1 && std::strcmp(argv[1], "--write-roster") == 0;
    if ((tables || write_roster) && argc != 3) {
        std::fprintf(stderr, "usage: %s --tables N, or %s --write-roster FILE\n", argv[0], argv[0]);
        return 2;
    }
    if (tables) {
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
    if (write_roster) {
        std::ofstream out(argv[2], std::ios::binary);
        out << generated_roster();
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: %s could not be written\n", argv[0], argv[2]);
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
