// tarnvale-balance audit's costs: a damage log of 100,000 accounts (about
// 60 MB), written by the built plug-in through the stand-in engine for the
// audit tests' roster (tests/audit/table_roster.toml), audited alone, against its roster, and with
// the generator located; the search of the generator's 2^32 states on 1 to all cores, and a new
// game's start, which needs no search.
//
//   build/linux/bin/audit_bench [benchmark options]       the timings
//   build/linux/bin/audit_bench --write FOLDER            the log and its roster, as
//                                                         FOLDER/log.txt and FOLDER/roster.toml,
//                                                         for bench/audit_memory
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "compute/audit/audit.h"
#include "compute/audit/locate.h"
#include "compute/roster.h"
#include "read/damage_log.h"
#include "read/roster_file.h"
#include "standin/engine.h"

using namespace tarnvale_balance;
namespace fs = std::filesystem;

namespace {

constexpr int accounts = 100000;

// The log of `accounts` attacks of every character on every other, as the
// built plug-in writes it, in folder.
void write_log(const fs::path& folder) {
    fs::copy_file(AUDIT_ROSTER, folder / "roster.toml", fs::copy_options::overwrite_existing);
    const roster r = read_roster((folder / "roster.toml").string());
    const fs::path was = fs::current_path();
    fs::current_path(folder);
    {
        standin::engine engine;
        if (!engine.load_plugin(standin::program_folder() + standin::plugin_file_name())) {
            std::fprintf(stderr, "%s\n", engine.error().c_str());
            std::exit(1);
        }
        engine.define_function("strike", [] {});
        engine.call("log_open");
        const auto V = [](int n) { return n * 1024; };
        std::vector<standin::engine_entity*> bodies;
        for (const character& c : r.characters) {
            engine.call("stat_register_a", V(c.record.base1), V(c.record.endurance),
                        V(c.record.base3));
            bodies.push_back(engine.make_entity(engine.call("stat_register_b", V(c.record.speed),
                                                            V(c.record.base5), V(c.record.base6)),
                                                c.level.value));
        }
        for (const weapon& w : r.weapons)
            engine.call("weapon_register", standin::arg(engine.make_string(w.name)),
                        V(w.magnitude));
        for (const move& m : r.moves) {
            const int id = engine.call("move_register", standin::arg(engine.make_string(m.name)),
                                       standin::arg(engine.make_string("strike")), 0, V(m.type));
            engine.call("move_set_magnitude", id, V(m.magnitude));
            engine.call("move_set_mastery", id, V(m.mastery_min), V(m.mastery_max));
        }
        const int n = static_cast<int>(bodies.size());
        for (int i = 0; i < accounts; ++i) {
            const int a = i % n, d = (a + 1 + i / n % (n - 1)) % n;
            engine.call("weapon_damage", standin::arg(bodies[d]), standin::arg(bodies[a]),
                        V(i / 7 % static_cast<int>(r.moves.size())),
                        V(i / 3 % static_cast<int>(r.weapons.size())));
        }
    }
    fs::current_path(was);
}

// Made once, for every benchmark that needs it, and removed at the end.
fs::path made_folder;
fs::path log_folder() {
    if (made_folder.empty()) {
        char name[] = "/tmp/audit_bench_XXXXXX";
        if (!mkdtemp(name)) std::exit(1);
        made_folder = name;
        write_log(made_folder);
    }
    return made_folder;
}

void BM_audit_100000_accounts(benchmark::State& state) {
    const fs::path folder = log_folder();
    const roster r = read_roster((folder / "roster.toml").string());
    audit_options options;
    if (state.range(0) > 0) {
        options.r = &r;
        options.matches_per_account = true;
    }
    options.locate = state.range(0) > 1;
    options.threads = std::max(1u, std::thread::hardware_concurrency());
    const std::string path = (folder / "log.txt").string();
    for (auto _ : state) {
        log_reader reader(path, "log.txt");
        const audit_result a = audit_accounts(reader, options);
        if (a.followed != accounts) state.SkipWithError("not every account follows the rules");
        benchmark::DoNotOptimize(a.statistics.criticals);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(path)));
    state.SetLabel(state.range(0) == 0   ? "the rules alone"
                   : state.range(0) == 1 ? "and the roster"
                                         : "and the roster and --locate");
}
BENCHMARK(BM_audit_100000_accounts)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 200 rolls of a game from attack `first` on, one account each.
std::vector<logged_roll> rolls_from_attack(std::uint64_t first) {
    std::vector<logged_roll> rolls;
    std::uint32_t s = state_after(brannock::generator_start, first - 1);
    for (int i = 0; i < 200; ++i) {
        s = brannock::generator_next(s);
        rolls.push_back({static_cast<std::uint64_t>(i + 1), static_cast<std::uint64_t>(25 * i + 1),
                         brannock::generator_draw(s) % brannock::roll_count, 0});
    }
    return rolls;
}

// The search for the state of a stretch of a game far from its start, over
// all 2^32 states, on a number of threads (a new game's start is tried
// first, and does not fit).
void BM_locate_all_states(benchmark::State& state) {
    const std::vector<logged_roll> rolls = rolls_from_attack(5001);
    const unsigned threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        const std::optional<location> l = locate_rolls(rolls, threads);
        if (!l || !l->singled_out() || l->first_attack != 5001)
            state.SkipWithError("not found at attack 5001");
    }
}
BENCHMARK(BM_locate_all_states)
    ->DenseRange(1, 2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(std::max(1u, std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A new game's first attacks: its start fits, and nothing is searched.
void BM_locate_new_game(benchmark::State& state) {
    const std::vector<logged_roll> rolls = rolls_from_attack(1);
    for (auto _ : state) {
        const std::optional<location> l = locate_rolls(rolls, 1);
        if (!l || !l->singled_out() || l->first_attack != 1)
            state.SkipWithError("not found at attack 1");
    }
}
BENCHMARK(BM_locate_new_game)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--write") == 0) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: %s --write FOLDER\n", argv[0]);
            return 2;
        }
        fs::create_directories(argv[2]);
        write_log(fs::absolute(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!made_folder.empty()) fs::remove_all(made_folder);
    return 0;
}
