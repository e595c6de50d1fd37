// tarnvale-balance's what-ifs: a sweep of 1,000 values of one weapon's
// magnitude over the demo roster's matchups (the table, no fights), on one
// core and on all; and the diff of two generated rosters of 64 characters
// (129,024 matchups each, knock-out to 4 hits), one character's level
// changed, on all cores.
//
//   build/linux/bin/whatif_bench
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <thread>

#include "app/sweep_command.h"
#include "compute/roster.h"
#include "compute/roster_diff.h"
#include "compute/sweep.h"
#include "generated_roster.h"
#include "read/overrides.h"
#include "read/roster_file.h"
#include "read/sweep_range.h"
#include "show/diff_output.h"
#include "show/sweep_output.h"

using namespace tarnvale_balance;

namespace {

unsigned all_cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void BM_sweep_of_a_magnitude(benchmark::State& state) {
    const changed_roster base = read_changed_roster(DEMO_ROSTER, {});
    sweep_plan plan;
    read_values_from(plan, base);
    plan.axes.push_back(read_vary(base, "weapon.longsword.magnitude=1..1000"));
    plan.matchups = select(base.r, filters{});
    plan.threads = static_cast<unsigned>(state.range(0));
    check_plan(plan);
    for (auto _ : state) {
        std::ostringstream out;
        write_sweep_table(out, base.r, plan, run_sweep(plan));
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetLabel(std::to_string(plan.matchups.size()) + " matchups, 1,000 values");
}
BENCHMARK(BM_sweep_of_a_magnitude)
    ->Arg(1)
    ->Arg(all_cores())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_diff_of_two_generated_rosters(benchmark::State& state) {
    const std::string text = generated_roster();
    // fighter5's level, as another balance pass would leave it.
    std::string changed = text;
    const std::size_t level = changed.find("level = ", changed.find("name = \"fighter5\""));
    changed.replace(level, changed.find('\n', level) - level, "level = 17");
    for (auto _ : state) {
        const roster old_r = parse_roster(text, "old.toml");
        const roster new_r = parse_roster(changed, "new.toml");
        const roster_diff d = diff_rosters(old_r, new_r, 4, 0, all_cores());
        if (d.matchups[0] != 129024 || d.changed.empty()) state.SkipWithError("not the diff meant");
        std::ostringstream out;
        write_diff_text(out, d, "old.toml", "new.toml", 4);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_diff_of_two_generated_rosters)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
