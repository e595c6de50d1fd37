// tarnvale-balance's whole fights: the demo fight worked out exactly and
// sampled a million times, and generated fights of characters at levels 10
// to 20 with three moves each, exactly, by fighters a side and seed, with
// the most states the computation holds at one step and their megabytes (or
// for a fight past the limits, how soon it is refused), on one thread and
// shared over 2 to 15 (BM_demo_fight_threads, BM_generated_fight_threads:
// their last argument the threads); the exact
// computation's first walk alone, which counts the states (the demo fight
// and the generated 3-v-3 ones); and the demo fight's --sensitivity, with
// and without --toward, on every core.
//
//   build/linux/bin/fight_bench [benchmark options]   the timings
//   build/linux/bin/fight_bench --write-roster N ROUNDS SEED FILE
//                                the generated N-v-N fight of ROUNDS rounds
//                                from SEED, as FILE, to time the program on it
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/sensitivity_command.h"
#include "compute/fight/fight.h"
#include "compute/roster.h"
#include "compute/worker_pool.h"
#include "generated_roster.h"
#include "read/roster_file.h"
#include "show/refusal_text.h"

using namespace tarnvale_balance;

namespace {

void count(benchmark::State& state, std::size_t most_states, std::uint64_t most_bytes) {
    state.counters["states"] = static_cast<double>(most_states);
    state.counters["MB"] = static_cast<double>(most_bytes) / (1 << 20);
}
void count(benchmark::State& state, const fight_odds& o) {
    count(state, o.most_states, o.most_bytes);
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

// The exact fight's steps shared over range(0) threads.
void BM_demo_fight_threads(benchmark::State& state) {
    const roster r = read_roster(DEMO_ROSTER);
    const fight_setup s = set_up_fight(r, r.fights.at(0));
    fight_odds o;
    for (auto _ : state) {
        o = work_out_fight(s, {}, static_cast<unsigned>(state.range(0)));
        benchmark::DoNotOptimize(o.heroes_win.value);
    }
    count(state, o);
}
BENCHMARK(BM_demo_fight_threads)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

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
// the generator's seed range(2), within limits. A fight past them is timed
// to its refusal, labelled "refused".
void time_generated_fight(benchmark::State& state, const exact_limits& limits,
                          unsigned threads = 1) {
    const roster r = parse_roster(
        generated_fight(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                        static_cast<std::uint32_t>(state.range(2))),
        "generated.toml");
    const fight_setup s = set_up_fight(r, r.fights.at(0));
    fight_odds o;
    bool refused = false;
    for (auto _ : state) {
        try {
            o = work_out_fight(s, limits, threads);
        } catch (const fight_too_large&) {
            refused = true;
        }
        benchmark::DoNotOptimize(o.heroes_win.value);
    }
    if (refused)
        state.SetLabel("refused");
    else
        count(state, o);
}

// Within a 32-bit build's budget, 768M.
void BM_generated_fight_exact(benchmark::State& state) {
    time_generated_fight(state, exact_limits{});
}
// 3-v-3 fights of 20 rounds, and 1-v-1, 2-v-2 and 4-v-4 ones to see how the
// states grow with the fighters.
BENCHMARK(BM_generated_fight_exact)
    ->ArgsProduct({{3}, {20}, benchmark::CreateDenseRange(1, 24, 1)})
    ->ArgsProduct({{1, 2, 4}, {20}, benchmark::CreateDenseRange(1, 8, 1)})
    ->Unit(benchmark::kMillisecond);
// The 3-v-3 fights of seeds 5 and 20 and the 4-v-4 one of seed 8, their
// steps shared over range(3) threads (the 4-v-4 one in 4G where a 64-bit
// build has the room, as its steps and the threads' scratch want, else in
// 768M).
void BM_generated_fight_threads(benchmark::State& state) {
    time_generated_fight(
        state, within_budget(sizeof(void*) < 8 ? state_byte_limit : std::uint64_t{4} << 30),
        static_cast<unsigned>(state.range(3)));
}
BENCHMARK(BM_generated_fight_threads)
    ->ArgsProduct({{3}, {20}, {5, 20}, {1, 2, 4, 8, 15}})
    ->ArgsProduct({{4}, {20}, {8}, {1, 2, 4, 8, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Where a 64-bit build has the room, in 4G: the 4-v-4 fight that passes the
// 2^22 states of 768M in its second round (seed 6), the heaviest that 768M
// holds (seed 8), and the heaviest of seeds 1 to 160 that 4G holds (seed
// 94; seeds 47, 60, 74 and 103 pass its 22,369,621 states).
#if UINTPTR_MAX > 0xFFFFFFFFu
void BM_generated_fight_in_4G(benchmark::State& state) {
    time_generated_fight(state, within_budget(std::uint64_t{4} << 30));
}
BENCHMARK(BM_generated_fight_in_4G)
    ->Args({4, 20, 6})
    ->Args({4, 20, 8})
    ->Args({4, 20, 94})
    ->Unit(benchmark::kMillisecond);
#endif

// --sensitivity of the demo fight over every number it uses, one step below
// and above each, on every core; with range(0), --toward "heroes_win ~ 50%"
// as well.
void BM_demo_sensitivity(benchmark::State& state) {
    const changed_roster base = read_changed_roster(DEMO_ROSTER, {});
    sensitivity_request q{&base, {}, true, false, cores_available(), std::nullopt, "", false};
    if (state.range(0) != 0) q.toward = "heroes_win ~ 50%";
    for (auto _ : state) {
        const std::vector<fight_sensitivity> found = work_out_sensitivities(q);
        benchmark::DoNotOptimize(found.front().rows.front().swing);
    }
    state.counters["cores"] = static_cast<double>(q.threads);
}
BENCHMARK(BM_demo_sensitivity)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first walk alone: the states counted against the limits, no weight
// worked out (the rest of an exact fight's time is the second walk's).
void BM_demo_fight_counted(benchmark::State& state) {
    const roster r = read_roster(DEMO_ROSTER);
    const fight_setup s = set_up_fight(r, r.fights.at(0));
    fight_size size;
    for (auto _ : state) {
        size = measure_fight(s);
        benchmark::DoNotOptimize(size.most_states);
    }
    count(state, size.most_states, size.most_bytes);
}
BENCHMARK(BM_demo_fight_counted)->Unit(benchmark::kMillisecond);

void BM_generated_fight_counted(benchmark::State& state) {
    const roster r = parse_roster(
        generated_fight(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                        static_cast<std::uint32_t>(state.range(2))),
        "generated.toml");
    const fight_setup s = set_up_fight(r, r.fights.at(0));
    fight_size size;
    for (auto _ : state) {
        try {
            size = measure_fight(s);
        } catch (const fight_too_large& e) {
            const std::string refused = refusal_text(e);
            state.SkipWithError(refused.c_str());
            break;
        }
        benchmark::DoNotOptimize(size.most_states);
    }
    count(state, size.most_states, size.most_bytes);
}
BENCHMARK(BM_generated_fight_counted)
    ->ArgsProduct({{3}, {20}, benchmark::CreateDenseRange(1, 24, 1)})
    ->Unit(benchmark::kMillisecond);

// The first walk of the 3-v-3 fight of seed 20, its steps shared over
// range(0) threads.
void BM_generated_fight_counted_threads(benchmark::State& state) {
    const roster r = parse_roster(generated_fight(3, 20, 20), "generated.toml");
    const fight_setup s = set_up_fight(r, r.fights.at(0));
    fight_size size;
    for (auto _ : state) {
        size = measure_fight(s, {}, static_cast<unsigned>(state.range(0)));
        benchmark::DoNotOptimize(size.most_states);
    }
    count(state, size.most_states, size.most_bytes);
}
BENCHMARK(BM_generated_fight_counted_threads)
    ->Arg(1)
    ->Arg(4)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--write-roster") == 0) {
        const int per_side = argc == 6 ? std::atoi(argv[2]) : 0;
        const int rounds = argc == 6 ? std::atoi(argv[3]) : 0;
        constexpr int most_a_side = static_cast<int>(fighter_limit / 2);
        if (per_side < 1 || per_side > most_a_side || rounds < 1 || rounds > round_limit) {
            std::fprintf(stderr,
                         "usage: %s --write-roster N ROUNDS SEED FILE (N from 1 to %d fighters a "
                         "side, ROUNDS from 1 to %d)\n",
                         argv[0], most_a_side, round_limit);
            return 2;
        }
        std::ofstream out(argv[5], std::ios::binary);
        out << generated_fight(per_side, rounds,
                               static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: %s could not be written\n", argv[0], argv[5]);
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
