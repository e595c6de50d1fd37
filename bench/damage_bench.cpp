// weapon_damage through the built plug-in, with and without the damage log,
// against the same 25-line account written with the C runtime's snprintf
// and fwrite. Each flushes once per account.
//
//   damage_bench [benchmark options]   time per attack (Google Benchmark)
//   damage_bench --attacks N           a first and then N logged attacks and
//                                      nothing else timed; for counting
//                                      instructions (bench/count_instructions)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "allocation_counter.h"
#include "standin/engine.h"

namespace {

using standin::var;
constexpr var V(int n) {
    return n * 1024;
}

// Accounts pile up in the log: start it afresh this often so that the
// benchmark does not fill the disk.
constexpr int accounts_per_log = 8192;

struct battle {
    standin::engine engine;
    standin::engine_entity* attacker = nullptr;
    standin::engine_entity* defender = nullptr;
    var move = 0;
    var weapon = 0;
    // Looked up once, as the engine binds a script's call once.
    using weapon_damage_fn = var(STANDIN_CDECL*)(standin::engine_entity*, standin::engine_entity*,
                                                 var, var);
    weapon_damage_fn weapon_damage = nullptr;

    battle() {
        if (!engine.load_plugin(standin::program_folder() + standin::plugin_file_name())) {
            std::fprintf(stderr, "%s\n", engine.error().c_str());
            std::exit(1);
        }
        engine.define_function("strike", [] {});
        engine.call("stat_register_a", V(10), V(12), V(8));
        const var hero = engine.call("stat_register_b", V(6), V(14), V(9));
        attacker = engine.make_entity(hero, V(5));
        defender = engine.make_entity(hero, V(5));
        weapon =
            engine.call("weapon_register", standin::arg(engine.make_string("sword.mdl")), V(10));
        move = engine.call("move_register", standin::arg(engine.make_string("Cut")),
                           standin::arg(engine.make_string("strike")), 0, 0);
        engine.call("move_set_magnitude", move, V(3));
        engine.call("move_set_mastery", move, V(80), V(120));
        weapon_damage = reinterpret_cast<weapon_damage_fn>(engine.plugin_export("weapon_damage"));
    }

    var attack() { return weapon_damage(defender, attacker, move, weapon); }
};

void report_allocations(benchmark::State& state, std::size_t before) {
    state.counters["allocations_per_call"] =
        benchmark::Counter(static_cast<double>(tarnvale_bench::allocations() - before) /
                           static_cast<double>(state.iterations()));
}

void weapon_damage_logged(benchmark::State& state) {
    battle b;
    b.engine.call("log_open");
    const std::size_t before_first = tarnvale_bench::allocations();
    b.attack();  // a thread's first draw sets up its generator
    state.counters["allocations_in_first_call"] =
        static_cast<double>(tarnvale_bench::allocations() - before_first);
    const std::size_t before = tarnvale_bench::allocations();
    int written = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.attack());
        if (++written == accounts_per_log) {
            state.PauseTiming();
            b.engine.call("log_open");
            written = 0;
            state.ResumeTiming();
        }
    }
    report_allocations(state, before);
}
BENCHMARK(weapon_damage_logged);

void weapon_damage_without_log(benchmark::State& state) {
    battle b;
    const std::size_t before_first = tarnvale_bench::allocations();
    b.attack();
    state.counters["allocations_in_first_call"] =
        static_cast<double>(tarnvale_bench::allocations() - before_first);
    const std::size_t before = tarnvale_bench::allocations();
    for (auto _ : state) benchmark::DoNotOptimize(b.attack());
    report_allocations(state, before);
}
BENCHMARK(weapon_damage_without_log);

// The first check attack's quantities, as a C runtime account would print them.
void reference_snprintf_account(benchmark::State& state) {
    const double wm = 10, s = 12, w = 12.4, mm = 3, k = 17, m = 54, f = 66.4, e = 12, rd = 7,
                 sd = 6, d = 0.48, r = 65.92, fmin = 0.8, fmax = 1.2, u = 41.0 / 999.0,
                 delta = fmax - fmin, ff = delta * u + fmin, c = 13, a = 3;
    volatile int weapon_id = 0, move_id = 2, type = 0, n = 161;
    std::FILE* file = std::fopen("reference_log.txt", "wb");
    char number[260];
    auto put = [&](const char* text) { std::fwrite(text, 1, std::strlen(text), file); };
    auto real_line = [&](const char* label, double x) {
        put(label);
        std::snprintf(number, sizeof number, "%f", x);
        put(number);
        put("\r\n");
    };
    auto whole = [&](int x) {
        std::snprintf(number, sizeof number, "%d", x);
        put(number);
    };
    int written = 0;
    for (auto _ : state) {
        put("====== Weapon Values ======\r\n");
        put("Calculating damage for weapon ID ");
        whole(weapon_id);
        put(" and move ID ");
        whole(move_id);
        put("\r\n");
        real_line("Weapon Magnitude: ", wm);
        real_line("Attacker's Skill: ", s);
        real_line("Resulting Weapon Force: ", w);
        put("Move Type: ");
        whole(type);
        put("\r\n");
        real_line("Move Magnitude: ", mm);
        real_line("Associated Move Skill: ", k);
        real_line("Resulting Move Force: ", m);
        real_line("Resulting Force: ", f);
        put("====== Defense Values ======\r\n");
        real_line("ENDURANCE: ", e);
        real_line("RESISTANCE: ", rd);
        real_line("SPEED: ", sd);
        real_line("Resulting Defense: ", d);
        put("====== Final Result ======\r\n");
        real_line("Raw Damage: ", r);
        real_line("Minimum Factor: ", fmin);
        real_line("Maximum Factor: ", fmax);
        real_line("Roll Factor: ", u);
        real_line("Delta: ", delta);
        real_line("Final Factor: ", ff);
        real_line("Critical %: ", c);
        real_line("Critical Award Factor: ", a);
        put("*** ACTUAL DAMAGE ***: ");
        whole(n);
        put("\r\n");
        std::fflush(file);
        if (++written == accounts_per_log) {
            state.PauseTiming();
            file = std::freopen("reference_log.txt", "wb", file);
            written = 0;
            state.ResumeTiming();
        }
    }
    std::fclose(file);
}
BENCHMARK(reference_snprintf_account);

// N + 1 attacks with the log open and nothing else: the instructions
// callgrind counts inside weapon_damage, divided by N + 1, are the cost of one
// attack with its account. The log is started afresh as in the benchmark.
int run_attacks(long attacks) {
    battle b;
    b.engine.call("log_open");
    b.attack();  // a thread's first draw sets up its generator
    const std::size_t before = tarnvale_bench::allocations();
    long criticals = 0;
    int written = 0;
    for (long i = 0; i < attacks; ++i) {
        b.attack();
        criticals += b.engine.call("weapon_last_critical") != 0;
        if (++written == accounts_per_log) {
            b.engine.call("log_open");
            written = 0;
        }
    }
    const std::size_t allocations = tarnvale_bench::allocations() - before;
    std::printf("%ld logged attacks, %ld critical: %zu allocations\n", attacks, criticals,
                allocations);
    return allocations == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The logs are written to a scratch folder of their own.
    char folder[] = "/tmp/tarnvale-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
    if (argc > 1 && std::strcmp(argv[1], "--attacks") == 0) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: %s --attacks N\n", argv[0]);
            return 2;
        }
        const int status = run_attacks(std::atol(argv[2]));
        std::remove("log.txt");
        rmdir(folder);
        return status;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        chdir("/");
        rmdir(folder);
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove("log.txt");
    std::remove("reference_log.txt");
    chdir("/");
    rmdir(folder);
    return 0;
}
