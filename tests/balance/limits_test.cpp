// tarnvale-balance's bounds through the built program: the largest roster
// of four characters (1,572,864 matchups) worked out in a few hundred
// megabytes of address space; what its limits do not take refused at once,
// with the count and the limit; an exact fight's memory budget, said in
// --help and in its refusals; the first matchup that fails named, on any
// number of cores; a JSON document written a part at a time that is the
// very bytes one dump of it gives; a table too long to keep that writes the
// same rows; and every write that fails said, with its reason, and exit
// status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/memory_budget.h"
#include "compute/fight/fight.h"
#include "compute/matchups.h"
#include "compute/roster.h"
#include "compute/worker_pool.h"
#include "generated_roster.h"
#include "read/roster_file.h"
#include "show/matchup_output.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;
using namespace tarnvale_balance;

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

class limits_program : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = scratch_folder() / "limits_run";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const std::string data = program_folder() + "balance_data/";
        fs::copy_file(data + "roster.toml", folder_ / "demo.toml");
        fs::copy_file(data + "fight_roster.toml", folder_ / "fights.toml");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder_);
    }
    void put(const std::string& name, const std::string& text) {
        write_file((folder_ / name).string(), text);
    }
    std::string program() const { return program_folder() + BALANCE_FILE; }
    finished_program run(std::vector<std::string> words) {
        for (std::string& word : words) word = command_word(word);
        words.insert(words.begin(), BALANCE_FILE);
        finished_program p = run_program(program(), words, folder_.string(), "");
        p.error = without_cr(p.error);
        return p;
    }
#ifndef _WIN32
    // The words run by the shell: "$0" "$@" stand for the program and its
    // words.
    finished_program shell(const std::string& script, const std::vector<std::string>& words) {
        std::vector<std::string> line{"sh", "-c", script, program()};
        line.insert(line.end(), words.begin(), words.end());
        return run_program("/bin/sh", line, folder_.string(), "");
    }
#endif
    fs::path folder_;
};

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Held all at once, the largest roster's matchups took 1.9 GB (and their
// JSON document more than the 4 GB a 32-bit process has): now the table
// keeps each row's numbers alone, and the JSON is written as it comes.
// Under a limit of 256 MB of address space, thread stacks and all, both
// finish. (The sanitizers' shadow memory wants more than any such limit.)
// A 64-bit process's threads reserve far more address space than they use,
// a malloc arena of 64 MB and a stack of 8 MB each: the 64-bit build's
// limit is the same 256 MB beside what its 8 threads reserve.
TEST_F(limits_program, WorksOutTheLargestRosterInAFewHundredMegabytes) {
    put("largest.toml", largest_roster());
    const long reserved_kb = sizeof(void*) == 8 ? 8 * (64 + 8) * 1024 : 0;
    const std::string limited = "ulimit -v " + std::to_string(262144 + reserved_kb) +
                                " && { \"$0\" \"$@\"; echo \"exit $?\" >&2; }";
    finished_program p = shell(limited + " | wc -l", {"largest.toml", "--threads", "8"});
    EXPECT_EQ(p.error, "exit 0\n");
    EXPECT_EQ(std::stol(p.output), 1572864 + 1) << "a line for each matchup, and the titles";

    p = shell(limited + " | tail -c 13",
              {"largest.toml", "--attacker", "c0", "--defender", "c1", "--json", "--threads", "8"});
    EXPECT_EQ(p.error, "exit 0\n");
    EXPECT_EQ(p.output, "\n    }\n  ]\n}\n") << "the whole document, to its end";
}
#endif

// Every limit refused before anything is worked out (the first roster's
// matchups would take a day), with the count, the limit and what narrows
// the run; and of two matchups that fail, the first is named.
TEST_F(limits_program, RefusesAtOnceWhatItsLimitsDoNotTake) {
    put("crowd.toml", largest_roster(256));
    put("largest.toml", largest_roster());
    put("page.toml", largest_roster(2, 32, 16));
    put("sweep.toml", largest_roster(2, 10, 6));
    // a's attacks on b and d both need too much work to count: a -> b is
    // first.
    std::string stats;
    for (const char* stat : {"base1", "endurance", "base3", "speed", "base6"})
        stats += std::string(stat) + " = 10\n";
    const std::string tough = "level = 10\nmoves = []\nbase5 = 120000\n" + stats;
    put("two_fail.toml", "[[character]]\nname = \"a\"\nlevel = 10\nbase5 = 10\n" + stats +
                             "[[character]]\nname = \"b\"\n" + tough +
                             "[[character]]\nname = \"d\"\n" + tough +
                             "[[weapon]]\nname = \"w\"\nmagnitude = 3000\n[[move]]\nname = "
                             "\"m\"\ntype = 5\nmagnitude = 10\nmastery = [1, 1000]\n");
    const std::string narrow = "narrow them with --attacker, --defender, --move or --weapon";
    struct {
        std::vector<std::string> words;
        int exit_code;
        std::string message;
    } const cases[] = {
        {{"crowd.toml"},
         2,
         "tarnvale-balance: 8556380160 matchups: more than the 2000000 one run takes; " + narrow +
             "\n"},
        {{"crowd.toml", "--json", "--attacker", "c7"},
         2,
         "tarnvale-balance: 33423360 matchups: more than the 2000000 one run takes; " + narrow +
             "\n"},
        {{"page.toml", "--report", "page.html"},
         2,
         "tarnvale-balance: --report page.html: 1024 matchups, more than the 1000 a report page "
         "draws; " +
             narrow + " (or --fights-only)\n"},
        {{"sweep.toml", "--vary", "weapon.w0.magnitude=1..10000"},
         2,
         "tarnvale-balance: a sweep of 10000 values over 120 matchups and 0 fights: more than "
         "the 1000000 rows a sweep holds; narrow it with --attacker, --defender, --move, "
         "--weapon, --fight or --fights-only, or take fewer values\n"},
        {{"diff", "demo.toml", "largest.toml"},
         2,
         "tarnvale-balance diff: largest.toml: 1572864 matchups: more than the 400000 a diff "
         "takes in each roster\n"},
        {{"two_fail.toml", "--hits", "64", "--threads", "8"},
         2,
         "tarnvale-balance: a (10) -> b (10), m, w: the knock-out chances for up to 64 hits "
         "would take about 9 billion products of numbers, more than the 2 billion allowed for "
         "one matchup (damages from 149 to 49900 against max HP 2097151); ask for --hits 42 or "
         "fewer\n"},
    };
    for (const auto& c : cases) {
        const finished_program p = run(c.words);
        EXPECT_EQ(p.exit_code, c.exit_code) << c.message;
        EXPECT_EQ(p.error, c.message);
        EXPECT_EQ(p.output, "") << c.message;
    }
    EXPECT_FALSE(fs::exists(folder_ / "page.html")) << "refused before the page is opened";
    const std::string help = without_cr(run({"--help"}).output);
    EXPECT_NE(help.find("A run takes at most 2,000,000 matchups, and --report at most 1,000"),
              std::string::npos)
        << help;
    EXPECT_NE(without_cr(run({"diff", "--help"}).output).find("at most 400,000 matchups"),
              std::string::npos);
}

// An exact fight's memory is a budget: half the machine's physical memory
// by default (at most 768M in a 32-bit build), as --help says; --memory
// sets it, and a fight past it, or past the states it allows, is refused at
// once with --exact (else sampled), naming it.
TEST_F(limits_program, AnExactFightsMemoryIsABudgetStatedInHelpAndInEveryRefusal) {
    const std::uint64_t budget = default_memory_budget();
    if (sizeof(void*) < 8)
        EXPECT_LE(budget, state_byte_limit);
    else
        EXPECT_EQ(budget, physical_memory() / 2 / (1 << 20) * (1 << 20));
    for (const std::vector<std::string>& help :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"diff", "--help"}}) {
        const std::string text = without_cr(run(help).output);
        EXPECT_NE(text.find("by default half the physical memory, at most 768M in a 32-bit "
                            "build"),
                  std::string::npos)
            << text;
    }
    put("four.toml", read_file(program_folder() + "balance_data/four_a_side.toml"));
    put("eight.toml", generated_fight(4, 20, 8));
    const auto refusal = [](const std::string& command, const std::string& states,
                            const std::string& limit, const std::string& budget) {
        return "tarnvale-balance" + command +
               ": the fight 'generated' is too large to work out exactly: in round 2 at "
               "fighter2's turn it would reach at least " +
               states + " distinct states, past the " + limit +
               " it may hold at one step within its memory budget of " + budget +
               " (--memory); 1 round would fit (it has 20): --set fight.generated.rounds=1, or "
               "--sample 100000 gives its odds sampled from 100,000 fights\n";
    };
    struct {
        std::vector<std::string> words;
        int exit_code;
        std::string message;
    } const cases[] = {
        {{"four.toml", "--fights-only", "--exact", "--memory", "256M"},
         2,
         refusal("", "4194412", "4194304", "256M")},
        {{"four.toml", "--fights-only", "--exact", "--memory", "768m"},
         2,
         refusal("", "4194412", "4194304", "768M")},
        {{"diff", "four.toml", "four.toml", "--memory", "256M"},
         2,
         refusal(" diff: four.toml", "4194412", "4194304", "256M")},
        // Fewer states, more bytes: 256M holds them only until round 5.
        {{"eight.toml", "--fights-only", "--exact", "--memory", "256M"},
         2,
         "tarnvale-balance: the fight 'generated' is too large to work out exactly: in round 5 "
         "at fighter7's turn it would hold at least 268438704 bytes of states (1008324 of 92 "
         "bytes, and the 1909488 of 92 bytes it works from), past its memory budget of 256M "
         "(--memory); 4 rounds would fit (it has 20): --set fight.generated.rounds=4, or "
         "--sample 100000 gives its odds sampled from 100,000 fights\n"},
        // A larger budget holds more states: the four-a-side fight's
        // 4,419,190 at one step within the 5,592,405 of 1G.
        {{"four.toml", "--fights-only", "--memory", "1G"}, 0, ""},
    };
    // The same on one thread, on a few and on every core: a step shared
    // over threads passes a limit where a walk through it on one does.
    for (const auto& c : cases)
        for (const char* threads : {"", "1", "3"}) {
            std::vector<std::string> words = c.words;
            if (*threads != '\0') words.insert(words.end(), {"--threads", threads});
            const finished_program p = run(words);
            EXPECT_EQ(p.exit_code, c.exit_code) << c.message << threads;
            EXPECT_EQ(p.error, c.message) << threads;
        }
    // A small fight fits in a small budget.
    const finished_program duel =
        run({"fights.toml", "--fights-only", "--fight", "duel", "--memory", "1M"});
    EXPECT_EQ(duel.exit_code, 0) << duel.error;
    EXPECT_NE(duel.output.find("heroes win"), std::string::npos) << duel.output;
    // A size that cannot be read is a wrong command line.
    for (const auto& [words, why] : std::vector<std::pair<std::string, std::string>>{
             {"12", "an exact fight needs at least 1M"},
             {"1023K", "an exact fight needs at least 1M"},
             {"4X", "expected"},
             {"1.5G", "expected"},
             {"G", "expected"},
             {"4GB", "expected"},
             {"99999999999999999999", "more bytes than any machine has"},
             {"99999999999T", "more bytes than any machine has"},
         }) {
        const finished_program p = run({"fights.toml", "--memory", words});
        EXPECT_EQ(p.exit_code, 2) << words;
        EXPECT_NE(p.error.find("--memory " + words + ": " + why), std::string::npos) << p.error;
        EXPECT_EQ(p.output, "") << words;
    }
}

// A document written a part at a time is the very bytes one dump of the
// whole gives: the matchups of a run in several batches (more than 4,096),
// with rolls and sequences; a sweep's values in several parts (more than
// 64 matchups a value), on a grid, with fights; a diff.
TEST_F(limits_program, WritesJsonAPartAtATimeAsOneDumpOfTheWholeWritesIt) {
    // 4,320 matchups, each with one damage (and its critical hit): 4 MB.
    std::string many = largest_roster(3, 40, 18);
    for (std::size_t at; (at = many.find("[80, 120]")) != std::string::npos;)
        many.replace(at, 9, "[100, 100]");
    put("many.toml", many);
    put("parts.toml", largest_roster(3, 8, 6));  // 144 matchups
    put("heavier.toml", largest_roster(3, 8, 7));
    const std::vector<std::string> runs[] = {
        {"many.toml", "--json"},
        {"parts.toml", "--json", "--rolls", "--sequence", "3", "--hits", "7", "--defender", "c1",
         "--weapon", "w2"},
        {"parts.toml", "--json", "--vary", "weapon.w1.magnitude=1..3", "--vary",
         "character.c2.level=1..2", "--want", "ko(3) >= 50%"},
        {"demo.toml", "--json", "--vary", "weapon.longsword.magnitude=9..11"},
        {"fights.toml", "--json", "--fight", "duel", "--vary", "weapon.blade.magnitude=1..2"},
        {"fights.toml", "--json", "--fights-only", "--fight", "duel", "--fight", "rat hunt",
         "--vary", "weapon.blade.magnitude=1..3"},
        {"diff", "parts.toml", "heavier.toml", "--json"},
    };
    for (const auto& words : runs) {
        const finished_program p = run(words);
        EXPECT_LE(p.exit_code, 1) << p.error;
        const auto document = nlohmann::ordered_json::parse(p.output, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << words[0] << " " << words[1];
        EXPECT_TRUE(p.output == document.dump(2) + "\n") << words[0] << " " << words[1];
        if (words[0] == "many.toml") {
            EXPECT_EQ(document["matchups"].size(), 4320u);
        }
    }
}

// The table a row at a time: kept, or past the bytes it may keep, each row
// handed again; the same lines both ways.
TEST(matchup_table, WritesTheSameRowsWhenTheyAreTooManyToKeep) {
    const roster r = parse_roster(largest_roster(3, 4, 3), "r.toml");
    const std::vector<matchup> chosen = select(r, {});
    const std::vector<matchup_view> views = work_out_all(r, chosen, {5, false, 0}, 2);
    std::ostringstream kept, again;
    write_table(kept, r, views);
    matchup_table table(200);
    for (const matchup_view& v : views) table.add(r, v.m, matchup_table::cells(r, v));
    EXPECT_FALSE(table.keeps_rows());
    table.write_titles(again);
    for (const matchup_view& v : views) table.write_row(again, r, v.m, matchup_table::cells(r, v));
    const std::string lines = kept.str();
    EXPECT_EQ(again.str(), lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 72 + 1);
}

// A long job a batch at a time on the pool, as a run's matchups and a
// sweep's parts are worked out: every item worked out once, handed on in
// order a batch at a time, no batch past its items or (but for the item
// that passes them) its bytes; a failure of the lowest item said before
// its batch is handed on.
TEST(batches, WorkOutEveryItemOnceAndHandItOnInOrder) {
    constexpr std::size_t count = 20000;
    worker_pool pool(8, "items");
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
        SCOPED_TRACE(bytes);
        std::vector<std::atomic<int>> worked(count);
        std::vector<std::size_t> handed;
        std::size_t batches = 0;
        run_in_batches<std::size_t>(
            pool, count, {64, bytes},
            [&](std::size_t i, std::size_t& slot) {
                ++worked[i];
                slot = i;
                return batch_step{1};
            },
            [&](std::size_t first, std::span<std::size_t> slots) {
                ++batches;
                EXPECT_EQ(first, handed.size());
                EXPECT_LE(slots.size(), 64u);
                // Items are started side by side: each of the 8 threads may
                // start one before it sees the bytes passed.
                EXPECT_LE(slots.size(), bytes + 8);
                handed.insert(handed.end(), slots.begin(), slots.end());
            });
        ASSERT_EQ(handed.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(handed[i], i);
            EXPECT_EQ(worked[i], 1) << i;
        }
        if (bytes > count) {
            EXPECT_EQ(batches, (count + 63) / 64);
        }
    }
    std::vector<std::size_t> handed;
    try {
        run_in_batches<int>(
            pool, 1000, {100, std::size_t{1} << 20},
            [&](std::size_t i, int&) {
                if (i == 250 || i == 260) throw std::runtime_error("item " + std::to_string(i));
                return batch_step{1};
            },
            [&](std::size_t first, std::span<int> slots) {
                for (std::size_t k = 0; k < slots.size(); ++k) handed.push_back(first + k);
            });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 250");
    }
    EXPECT_EQ(handed.size(), 200u);
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Every file is read only up to its limit, whatever the path names: a
// device that never ends, a pipe, under a limit of 2 GB of address space;
// a pipe within the limit is read as the file is; and memory that runs out
// reading a roster says so, and which roster. (The sanitizers' shadow
// memory wants more than any such limit.)
TEST_F(limits_program, ReadsEveryFileOnlyUpToItsLimitAndSaysWhatRanOut) {
    // Sixteen MiB of "1," take the TOML library some 450 MB.
    std::string heavy = "a = [";
    while (heavy.size() + 4 <= (16 << 20)) heavy += "1,";
    put("heavy.toml", heavy + "]\n");
    const std::string roster_limit = "more than the 16777216 bytes (16 MiB) a roster file may hold";
    struct {
        const char* what;
        std::string script;  // "$0" the program, "$@" the words
        std::vector<std::string> words;
        int exit_code;
        std::string message;
    } const cases[] = {
        {"a device that never ends, in 2 GB",
         "ulimit -v 2097152 && exec \"$0\" \"$@\"",
         {"/dev/zero"},
         2,
         "tarnvale-balance: /dev/zero (a character device): " + roster_limit + "\n"},
        {"a pipe past the limit",
         "head -c 17000000 /dev/zero | \"$0\" \"$@\"",
         {"/dev/stdin"},
         2,
         "tarnvale-balance: /dev/stdin (a pipe): " + roster_limit + "\n"},
        {"a log that never ends, in 2 GB",
         "ulimit -v 2097152 && exec \"$0\" \"$@\"",
         {"audit", "/dev/zero"},
         2,
         "tarnvale-balance audit: /dev/zero (a character device): more than the 1073741824 "
         "bytes (1 GiB) a damage log may hold\n"},
        {"a roster whose tables take more than there is",
         "ulimit -v 262144 && exec \"$0\" \"$@\"",
         {"heavy.toml"},
         2,
         "tarnvale-balance: heavy.toml: memory ran out reading the roster, of " +
             std::to_string(heavy.size() + 2) + " bytes\n"},
        {"a pipe within the limit",
         "cat demo.toml | \"$0\" \"$@\"",
         {"/dev/stdin", "--attacker", "troll", "--defender", "mira"},
         0,
         ""},
    };
    for (const auto& c : cases) {
        const finished_program p = shell(c.script, c.words);
        EXPECT_EQ(p.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(p.error, c.message) << c.what;
        if (c.exit_code == 0) {
            EXPECT_EQ(p.output,
                      run({"demo.toml", "--attacker", "troll", "--defender", "mira"}).output)
                << c.what;
        }
    }
}
#endif

// Every command's text goes through one checked path, --help's too: a full
// disk, a pipe whose reader has gone, a report that cannot be written, each
// said with its reason, exit status 2.
TEST_F(limits_program, SaysEveryFailedWriteWithItsReason) {
    put("empty_log.txt", "");
    const std::string disk_full = "cannot write standard output: No space left on device\n";
    const std::string pipe_gone = "cannot write standard output: Broken pipe\n";
    struct {
        std::vector<std::string> words;
        const char* to;  // "full", "closed pipe" or "" (the report's words say)
        std::string message;
    } const cases[] = {
#ifndef _WIN32
        {{"demo.toml"}, "full", "tarnvale-balance: " + disk_full},
        {{"demo.toml", "--json", "--rolls"}, "full", "tarnvale-balance: " + disk_full},
        {{"demo.toml", "--vary", "weapon.longsword.magnitude=1..3"},
         "full",
         "tarnvale-balance: " + disk_full},
        {{"diff", "demo.toml", "demo.toml"}, "full", "tarnvale-balance diff: " + disk_full},
        {{"audit", "empty_log.txt"}, "full", "tarnvale-balance audit: " + disk_full},
        {{"demo.toml"}, "closed pipe", "tarnvale-balance: " + pipe_gone},
        {{"demo.toml", "--json"}, "closed pipe", "tarnvale-balance: " + pipe_gone},
        {{"demo.toml", "--vary", "weapon.longsword.magnitude=1..3", "--json"},
         "closed pipe",
         "tarnvale-balance: " + pipe_gone},
        {{"diff", "demo.toml", "demo.toml", "--json"},
         "closed pipe",
         "tarnvale-balance diff: " + pipe_gone},
        {{"--help"}, "full", "tarnvale-balance: " + disk_full},
        {{"audit", "--help"}, "full", "tarnvale-balance audit: " + disk_full},
        {{"diff", "--help"}, "full", "tarnvale-balance diff: " + disk_full},
        {{"compare", "--help"}, "full", "tarnvale-balance compare: " + disk_full},
        {{"script", "--help"}, "full", "tarnvale-balance script: " + disk_full},
        {{"--help"}, "closed pipe", "tarnvale-balance: " + pipe_gone},
#endif
        {{"demo.toml", "--report", "missing/page.html"},
         "",
         "tarnvale-balance: cannot write the report missing/page.html: No such file or "
         "directory\n"},
        {{"demo.toml", "--vary", "weapon.longsword.magnitude=1..3", "--report",
          "missing/page.html"},
         "",
         "tarnvale-balance: cannot write the report missing/page.html: No such file or "
         "directory\n"},
        {{"audit", "empty_log.txt", "--report", "missing/page.html"},
         "",
         "tarnvale-balance audit: cannot write the page missing/page.html: No such file or "
         "directory\n"},
    };
    for (const auto& c : cases) {
        finished_program p;
#ifndef _WIN32
        std::vector<std::string> words{BALANCE_FILE};
        words.insert(words.end(), c.words.begin(), c.words.end());
        if (std::string(c.to) == "full")
            p = shell("exec \"$0\" \"$@\" > /dev/full", c.words);
        else if (std::string(c.to) == "closed pipe")
            p = run_into_closed_pipe(program(), words, folder_.string());
        else
#endif
            p = run(c.words);
        EXPECT_EQ(p.exit_code, 2) << c.message;
        EXPECT_EQ(without_cr(p.error), c.message);
    }
}

}  // namespace
}  // namespace tarnvale_test
