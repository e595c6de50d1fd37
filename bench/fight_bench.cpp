// tarnvale-balance's whole fights: the demo fight worked out exactly and
// sampled a million times, and generated fights of characters at levels 10
// to 20 with three moves each, exactly, by fighters a side and seed, with
// the most states the computation holds at one step and their megabytes.
//
//   build/linux/bin/fight_bench                          the timings
//   build/linux/bin/fight_bench --write-roster N R FILE  the generated N-v-N
//                                                        fight of R rounds, to
//                                                        time the program on it
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "compute/fight/fight.h"
#include "compute/roster.h"
#include "generated_roster.h"
#include "read/roster_file.h"

using namespace tarnvale_balance;

namespace {

void count(benchmark::State& state, const fight_odds& o) {
    state.counters["states"] = static_cast<double>(o.most_states);
    state.counters["MB"] = static_cast<double>(o.most_bytes) / (1 << 20);
}

void BM_demo_fight_exact(benchmark::State& state) {
    const roster r = read_roster(DEMO_ROSTER);
    const fight_setup s = set_up_fight(r, r.fights.at(0));
    fight_odds o;
    for (auto _ : state) {
        o = work_out_fight(s);
        benchmark::DoNotOptimize(o.heroes_win.value);
    }
    count(state, o);
}
BENCHMARK(BM_demo_fight_exact)->Unit(benchmark::kMillisecond);

void BM_demo_fight_sampled(benchmark::State& state) {
    const roster r = read_roster(DEMO_ROSTER);
    const fight_setup s = set_up_fight(r, r.fights.at(0));
    const unsigned threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(sample_fight(s, state.range(0), threads).heroes_win.value);
}
BENCHMARK(BM_demo_fight_sampled)
    ->Args({1000000, 1})
    ->Args({1000000, std::max(1u, std::thread::hardware_concurrency())})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A generated fight of range(0) fighters a side and range(1) rounds, from
// the generator's seed range(2). A fight past the exact computation's
// limits is skipped with its message.
void BM_generated_fight_exact(benchmark::State& state) {
    const roster r = parse_roster(
        generated_fight(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                        static_cast<std::uint32_t>(state.range(2))),
        "generated.toml");
    const fight_setup s = set_up_fight(r, r.fights.at(0));
    fight_odds o;
    for (auto _ : state) {
        try {
            o = work_out_fight(s);
        } catch (const fight_error& e) {
            state.SkipWithError(e.what());
            break;
        }
        benchmark::DoNotOptimize(o.heroes_win.value);
    }
    count(state, o);
}
// 3-v-3 fights of 20 rounds, and 1-v-1 and
// 2-v-2 ones to see how the states grow with the fighters.
BENCHMARK(BM_generated_fight_exact)
    ->ArgsProduct({{3}, {20}, benchmark::CreateDenseRange(1, 24, 1)})
    ->ArgsProduct({{1, 2}, {20}, benchmark::CreateDenseRange(1, 8, 1)})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--write-roster") == 0) {
        std::ofstream(argv[5], std::ios::binary)
            << generated_fight(std::atoi(argv[2]), std::atoi(argv[3]),
                               static_cast<std::uint32_t>(std::atoll(argv[4])));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
