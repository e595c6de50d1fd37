// A bounded fuzz test of the stand-in engine: thousands of mutants of the
// demo's script and of a script holding every statement, each checked and,
// when accepted, run for a bounded number of frames against the built
// plug-in. Under the sanitizer build any memory error or undefined behaviour
// aborts the suite; in every build a hang runs into the suite's time-out.
// Each mutant must be refused with errors in the one form, or run; every
// error it gives is printable ASCII, whatever bytes the mutant holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "mutate.h"
#include "standin_run.h"

namespace tarnvale_test {
namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mutation_corpus script_corpus() {
    mutation_corpus corpus;
    corpus.texts = {read_text(std::string(DEMO_FOLDER) + "/tarnvale.wdl"),
                    read_text(std::string(FUZZ_FOLDER) + "/every_statement.wdl")};
    corpus.words = {"end",
                    "else",
                    "if",
                    "while",
                    "function",
                    "wait",
                    "stop",
                    "every_frame",
                    "time_step",
                    "print",
                    "call",
                    "string",
                    "entity",
                    "text(file)",
                    "yes_no(x)",
                    "=",
                    "==",
                    "-",
                    "- -",
                    "(",
                    ")",
                    "\"",
                    "\"\"",
                    "#",
                    "0",
                    "-1",
                    "2097152",
                    "-2097152",
                    "1.00000000001",
                    "0.0009765625",
                    "hp",
                    "hero_body",
                    "slash",
                    "slash_action",
                    "\"slash_action\"",
                    "tick",
                    "move_register",
                    "log_open",
                    "\xe2\x80\x9c",
                    "\x93",
                    std::string(70, 'n'),
                    std::string("a\0b", 3)};
    return corpus;
}

// Whether every byte of an error is printable ASCII.
bool printable(const std::string& line) {
    for (char c : line)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

TEST(script_fuzz, EveryMutantIsRefusedWithItsErrorsOrRunsWithoutFault) {
    const mutation_corpus corpus = script_corpus();
    ASSERT_GT(corpus.texts[0].size(), 1000u) << DEMO_FOLDER;
    ASSERT_GT(corpus.texts[1].size(), 500u) << FUZZ_FOLDER;
    // A loop of a mutant may run 10000 rounds a frame, for 300 frames.
    constexpr int mutants = 3000;
    constexpr std::uint64_t seed = 0x7461726e76616c65;  // fixed: every run tries the same mutants
    int loaded = 0, refused = 0;
    for (int n = 0; n < mutants; ++n) {
        mutation_source source(seed + static_cast<std::uint64_t>(n));
        const std::string mutant = mutate(corpus.texts[n % corpus.texts.size()], corpus, source);
        const standin_run run = run_in_standin("fuzz.wdl", mutant, 300, 10000);
        SCOPED_TRACE("mutant " + std::to_string(n));
        (run.loaded ? loaded : refused) += 1;
        EXPECT_TRUE(run.loaded || !run.reported.empty()) << "refused without an error";
        for (const std::string& error : run.reported) {
            EXPECT_EQ(error.rfind("fuzz.wdl:", 0), 0u) << error;
            EXPECT_TRUE(printable(error)) << error;
        }
        if (HasFailure()) break;  // the mutant's number replays it
    }
    // Both paths are exercised, the checker's and the interpreter's.
    EXPECT_GT(loaded, mutants / 10);
    EXPECT_GT(refused, mutants / 10);
}

}  // namespace
}  // namespace tarnvale_test
