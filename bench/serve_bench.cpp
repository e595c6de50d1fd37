// tarnvale-balance serve on the demo roster, over HTTP on the loopback
// address: a change answered (the whole run's JSON document, and the report
// page the live page draws its charts from), and 1,000 requests of a mix of
// changes from 16 clients at once, with the slowest answer among them.
//
//   build/linux/bin/serve_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serve/live_server.h"

using namespace tarnvale_test;

namespace {

std::string beside_this_program(const std::string& name) {
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path);
    const std::string p(path, size > 0 ? static_cast<std::size_t>(size) : 0);
    return p.substr(0, p.find_last_of('/') + 1) + name;
}

// One server for every benchmark, started on first use.
served_roster& server() {
    static const std::unique_ptr<served_roster> s = std::make_unique<served_roster>(
        beside_this_program("tarnvale-balance"), std::vector<std::string>{DEMO_ROSTER}, ".");
    return *s;
}

// The troll club's magnitude at the nth of 12 values: each request another
// change, as a designer's typing gives.
std::string change(const std::string& path, int n) {
    return path + "?token=" + server().token() +
           "&set=" + query_escaped("weapon.\"troll club\".magnitude=" + std::to_string(4 + n % 12));
}

void BM_a_change_answered(benchmark::State& state, const char* path) {
    http_client client(server().port());
    int n = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const http_reply reply = client.get(change(path, n++));
        if (reply.status != 200) state.SkipWithError(reply.body.c_str());
        bytes = reply.body.size();
    }
    state.SetLabel(std::to_string(bytes) + " bytes an answer");
}
BENCHMARK_CAPTURE(BM_a_change_answered, run, "/api/run")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_a_change_answered, report, "/api/report")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_thousand_requests_from_sixteen_clients(benchmark::State& state) {
    constexpr int clients = 16, requests = 1000;
    double slowest = 0;
    for (auto _ : state) {
        std::atomic<int> next{0}, failed{0};
        std::vector<double> slowest_of(clients, 0);
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                http_client client(server().port());
                for (int i; (i = next++) < requests;) {
                    const auto start = std::chrono::steady_clock::now();
                    const http_reply reply = client.get(change("/api/run", i));
                    const std::chrono::duration<double, std::milli> took =
                        std::chrono::steady_clock::now() - start;
                    slowest_of[c] = std::max(slowest_of[c], took.count());
                    if (reply.status != 200) ++failed;
                }
            });
        for (std::thread& t : threads) t.join();
        if (failed > 0) state.SkipWithError("a request was not answered");
        slowest = std::max(slowest, *std::max_element(slowest_of.begin(), slowest_of.end()));
    }
    state.SetItemsProcessed(state.iterations() * requests);
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_thousand_requests_from_sixteen_clients)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
