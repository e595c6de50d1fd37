// How long the stand-in takes to check a 1 MB start-up script of hostile
// shapes (each refused or accepted whole, nothing run), through the
// standin_core library as the engine links it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

#include "standin/engine.h"
#include "standin/script.h"

namespace {

constexpr std::size_t megabyte = 1 << 20;

// Lines from a generator until the script holds about 1 MB.
std::string megabyte_of(const std::function<std::string(int)>& line) {
    std::string text;
    for (int n = 0; text.size() < megabyte; ++n) text += line(n);
    return text;
}

std::string script_of_shape(int shape) {
    switch (shape) {
        case 0:  // names given, then used misspelt: every line an error with a suggestion
            return megabyte_of([](int n) {
                return n < 40000 ? "v" + std::to_string(n) + " = " + std::to_string(n) + "\n"
                                 : "x = w" + std::to_string(n - 40000) + "\n";
            });
        case 1:  // empty functions
            return megabyte_of([](int n) { return "function f" + std::to_string(n) + "\nend\n"; });
        case 2:  // a misspelt statement word on every line
            return megabyte_of([](int) { return "prnt 1\n"; });
        case 3:  // one name of a megabyte, then a misspelling of it
            return std::string(megabyte / 2, 'a') +
                   " = 1\nx = " + std::string(megabyte / 2 - 1, 'a') + "b\n";
        case 4:  // ifs opened and never closed
            return megabyte_of([](int) { return "if 1\n"; });
        case 5:  // one line of a hundred thousand prints
            return "print" + megabyte_of([](int) { return " 1"; });
        case 6:  // a name never given on every line
            return megabyte_of([](int) { return "x = w\n"; });
        default: {  // bytes of every value
            std::uint32_t state = 12345;
            return megabyte_of([&state](int) {
                std::string line;
                for (int i = 0; i < 40; ++i) {
                    state = state * 1103515245u + 12345u;
                    line += static_cast<char>(state >> 24);
                }
                return line;
            });
        }
    }
}

void check_a_megabyte(benchmark::State& state) {
    const std::string text = script_of_shape(static_cast<int>(state.range(0)));
    standin::engine engine;
    if (!engine.load_plugin(standin::program_folder() + standin::plugin_file_name())) {
        state.SkipWithError(engine.error().c_str());
        return;
    }
    std::size_t errors = 0;
    standin::script script(
        {[](const std::string&) {}, [&errors](const std::string&) { ++errors; }});
    for (auto _ : state) benchmark::DoNotOptimize(script.load("hostile.wdl", text, engine));
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["errors shown"] =
        static_cast<double>(errors) / static_cast<double>(state.iterations());
}
BENCHMARK(check_a_megabyte)
    ->ArgName("shape")
    ->DenseRange(0, 7)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
