// Frame steps of the pop-up numbers, through the built plug-in hosted by the
// stand-in engine, with a full ring of 64 live numbers and with none.
//
//   popnum_bench [benchmark options]    time per frame step (Google Benchmark)
//   popnum_bench --steps N --live K     N frame steps with K live numbers and
//                                       nothing else timed; for counting
//                                       instructions (bench/count_instructions)
//
// Every heap allocation of the process is counted, so both modes report how
// many happened during frame steps: the plug-in must make none.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "allocation_counter.h"
#include "standin/engine.h"

namespace {

long allocations() {
    return static_cast<long>(tarnvale_bench::allocations());
}

using var = std::int32_t;
constexpr var V(int whole) {
    return whole * 1024;
}

// A time step of 1/1024 keeps numbers alive for 51200 frame steps; the ring
// is filled again well before that.
constexpr var small_time_step = 1;
constexpr long refill_every = 50000;

// The plug-in loaded by a stand-in engine, with its three pop-up exports.
class host {
  public:
    host() {
        const std::string path = standin::program_folder() + standin::plugin_file_name();
        if (!engine_.load_plugin(path)) {
            std::fprintf(stderr, "popnum_bench: %s\n", engine_.error().c_str());
            std::exit(1);
        }
        init_ = reinterpret_cast<no_arguments>(engine_.plugin_export("popnum_init"));
        handle_ = reinterpret_cast<no_arguments>(engine_.plugin_export("popnum_handle"));
        show_ = reinterpret_cast<four_arguments>(engine_.plugin_export("popnum_show_native"));
        if (init_ == nullptr || handle_ == nullptr || show_ == nullptr) {
            std::fprintf(stderr, "popnum_bench: the plug-in lacks the popnum_ exports\n");
            std::exit(1);
        }
        engine_.set_time_step(small_time_step);
    }

    // Empties the ring and creates `live` new numbers.
    void fill(int live) {
        init_();
        for (int i = 0; i < live; ++i) show_(V(1), V(10 * i), V(400), V(i));
    }

    void step() { handle_(); }
    std::size_t panels() const { return engine_.panels().size(); }

  private:
    using no_arguments = var(STANDIN_CDECL*)();
    using four_arguments = var(STANDIN_CDECL*)(var, var, var, var);

    standin::engine engine_;
    no_arguments init_ = nullptr;
    no_arguments handle_ = nullptr;
    four_arguments show_ = nullptr;
};

void frame_step(benchmark::State& state) {
    const int live = static_cast<int>(state.range(0));
    host h;
    h.fill(live);
    long since_fill = 0;
    long refill_allocations = 0;
    const long before = allocations();
    for (auto _ : state) {
        if (since_fill == refill_every) {
            state.PauseTiming();
            const long refill_start = allocations();
            h.fill(live);
            since_fill = 0;
            state.ResumeTiming();
            refill_allocations += allocations() - refill_start;
        }
        h.step();
        ++since_fill;
    }
    state.counters["allocations"] =
        static_cast<double>(allocations() - before - refill_allocations);
    if (h.panels() != static_cast<std::size_t>(live)) state.SkipWithError("numbers died early");
}
BENCHMARK(frame_step)->ArgName("live")->Arg(64)->Arg(0);

// N frame steps and nothing else: the instructions callgrind counts inside
// popnum_handle, divided by N, are the cost of one frame step.
int run_steps(long steps, int live) {
    host h;
    const long fill_start = allocations();
    h.fill(live);
    // Creating numbers allocates in the stand-in engine: proof the counter counts.
    const long fill_allocations = allocations() - fill_start;
    long since_fill = 0;
    long step_allocations = 0;
    for (long i = 0; i < steps; ++i) {
        if (since_fill == refill_every) {
            h.fill(live);
            since_fill = 0;
        }
        const long start = allocations();
        h.step();
        step_allocations += allocations() - start;
        ++since_fill;
    }
    std::printf(
        "%ld frame steps with %d live numbers, %zu still live: %ld allocations"
        " (creating them: %ld)\n",
        steps, live, h.panels(), step_allocations, fill_allocations);
    return h.panels() == static_cast<std::size_t>(live) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--steps") == 0) {
        if (argc != 5 || std::strcmp(argv[3], "--live") != 0) {
            std::fprintf(stderr, "usage: %s --steps N --live K\n", argv[0]);
            return 2;
        }
        const int live = std::atoi(argv[4]);
        if (live < 0 || live > 64) {
            std::fprintf(stderr, "popnum_bench: --live takes 0 to 64\n");
            return 2;
        }
        return run_steps(std::atol(argv[2]), live);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
