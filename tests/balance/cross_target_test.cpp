// The 64-bit workbench against the 32-bit one, byte for byte: the rules'
// arithmetic must not depend on the target, so every roll, matchup, fight,
// sweep, diff and audit the one prints (its standard output and error, its
// exit status and the pages it writes) the other prints too, whatever the
// threads. The 32-bit program is the same commit's, from the 32-bit build
// of the same platform (REFERENCE_FOLDER); the inputs are the tests'
// rosters, the benchmarks' generated rosters and fights, and the demo's
// damage log with faults made in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "generated_roster.h"
#include "support/child_process.h"
#include "support/golden_difference.h"

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;

// Runs of one program in a folder of its own, all with the same inputs.
class workbench {
  public:
    // Members of the fixture are built afresh for each test, so clearing the folder here means a
    // test starts with no input or page left by the one before it. Clearing a folder that does not
    // exist yet is no error.
    workbench(std::string program, const fs::path& folder)
        : program_(std::move(program)), folder_(folder) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void put(const std::string& name, const std::string& text) const {
        write_file((folder_ / name).string(), text);
    }
    // What a run leaves: its exit status, its two streams and the files it
    // was asked to write.
    std::string run(std::vector<std::string> words, const std::vector<std::string>& written) const {
        // A page left by an earlier run would otherwise be read back as this run's when the
        // program wrote none. Removed first, an unwritten page shows as "(none)" below.
        for (const std::string& name : written) fs::remove(folder_ / name);
        // The words came in by value, so quoting them in place leaves the caller's case as it was
        // for its next run. Quoting keeps a goal such as "ko(3) >= 50%" one word.
        for (std::string& word : words) word = command_word(word);
        // Put in after the loop, so the program's own name is not quoted. It is the same name for
        // both programs, whatever folder each lies in.
        words.insert(words.begin(), BALANCE_FILE);
        // The program runs inside its own folder and the cases name files relatively, so a file
        // name that it prints reads the same for both programs. An absolute path in a case would
        // differ between the two folders.
        const finished_program p = run_program(program_, words, folder_.string(), "");
        // The exit status has the first line to itself because expect_same cuts the text there.
        // The headings keep the streams apart, so a message that moves from one stream to the
        // other counts as a difference.
        std::string left = "exit " + std::to_string(p.exit_code) + "\n--- standard output\n" +
                           p.output + "--- standard error\n" + p.error;
        for (const std::string& name : written) {
            const fs::path file = folder_ / name;
            left += "--- " + name + "\n" + (fs::exists(file) ? read_file(file.string()) : "(none)");
        }
        return left;
    }

  private:
    std::string program_;
    fs::path folder_;
};

// The demo's damage log with faults in it: a digit changed, an account
// taken out (a gap in the generator's sequence), and the last account cut.
std::string faulty_log(const std::string& log) {
    std::vector<std::string> lines;
    // Each line keeps its newline, so joining the lines gives the log back byte for byte. In
    // "ab\ncd" the first pass takes 3 characters, "ab\n", and goes on at 3; the second finds no
    // newline, takes "cd" and ends the loop.
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = log.find('\n', at);
        lines.push_back(log.substr(at, end == std::string::npos ? end : end - at + 1));
        at = end == std::string::npos ? log.size() : end + 1;
    }
    // The log is handled in blocks of 25 lines, so this is the eighth line of the second block,
    // index 32. The steps below need a log of at least 125 lines.
    std::string changed = lines.at(25 + 7);
    // Zeros are passed over and 9 turns into 1, so the digit does change and the line keeps its
    // length: 407 becomes 507, and 90 becomes 10. The line must hold a digit from 1 to 9.
    const std::size_t digit = changed.find_first_of("123456789");
    changed[digit] = changed[digit] == '9' ? '1' : static_cast<char>(changed[digit] + 1);
    lines[25 + 7] = changed;
    // Takes out the fifth block whole, indices 100 to 124. The changed line lies before it, so its
    // index does not move.
    lines.erase(lines.begin() + 4 * 25, lines.begin() + 5 * 25);
    // Ten lines are fewer than a block, so a log that ends on a full block keeps the first 15
    // lines of its last one.
    lines.resize(lines.size() - 10);
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// The defaults let a case stop after its words. One that expects a status but writes no page still
// needs an empty {} in the third place.
struct run_case {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> written = {};
    // Without a status of its own, a case that both programs refused in the same words would pass
    // unnoticed.
    int status = 0;  // the exit status both give
};

class cross_target : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test's body from running, so a missing reference
        // gives this one message and not a failure for each case.
        ASSERT_TRUE(fs::exists(reference_))
            << reference_ << " is missing: the 64-bit suites hold the workbench to the 32-bit "
            << "build's, so build that first (cmake --preset linux && cmake --build --preset "
               "linux, or the windows preset for windows64)";
        for (const workbench* w : {&ours_, &theirs_}) {
            const std::string data = program_folder() + "balance_data/";
            for (const char* roster : {"roster.toml", "check_roster.toml", "fight_roster.toml",
                                       "four_a_side.toml", "whatif_roster.toml"})
                w->put(roster, read_file(data + roster));
            const std::string demo_log = read_file(std::string(DEMO_FOLDER) + "/expected_log.txt");
            w->put("demo.toml", read_file(std::string(DEMO_FOLDER) + "/roster.toml"));
            w->put("demo_log.txt", demo_log);
            w->put("faulty_log.txt", faulty_log(demo_log));
            std::string long_log;
            for (int i = 0; i < 40; ++i) long_log += demo_log;
            w->put("long_log.txt", long_log);
            w->put("generated.toml", generated_roster());
            const std::string largest = largest_roster(2, 16, 8);
            w->put("largest.toml", largest);
            std::string changed = largest;
            // The 9 characters of the first "level = 2" give way to 9 others, so the two rosters
            // differ in one digit. If the generated text held no such level, replace would throw,
            // and the diff case could not end up comparing equal rosters.
            changed.replace(changed.find("level = 2"), 9, "level = 3");
            w->put("largest_changed.toml", changed);
            w->put("wide.toml", wide_roster(2, 4, 2));
            // The fights test repeats this list to name its cases, so a fight added there must be
            // added here too, or its file will not exist.
            for (const auto& [side, rounds, seed] : std::vector<std::tuple<int, int, int>>{
                     {1, 20, 1}, {1, 20, 2}, {2, 20, 1}, {2, 20, 3}, {3, 6, 5}, {3, 20, 8}})
                w->put(fight_file(side, rounds, seed), generated_fight(side, rounds, seed));
        }
    }

    // Both the writing of the files and the cases go through this name: side 2, 20 rounds and seed
    // 3 give "fight_2v2_20_3.toml".
    static std::string fight_file(int side, int rounds, int seed) {
        return "fight_" + std::to_string(side) + "v" + std::to_string(side) + "_" +
               std::to_string(rounds) + "_" + std::to_string(seed) + ".toml";
    }

    // Each case run by both programs: the same bytes, or the first line
    // where they part.
    void expect_same(const std::vector<run_case>& cases, const std::vector<std::string>& threads) {
        for (const run_case& c : cases)
            for (const std::string& t : threads) {
                // A fresh copy for each thread count, so that one --threads does not pile up on
                // the last.
                std::vector<std::string> words = c.words;
                // An empty entry in the list means a run without --threads, at the program's
                // default.
                if (!t.empty()) words.insert(words.end(), {"--threads", t});
                // The reference runs the case's plain words whatever the thread count, so every
                // count of ours is held to one and the same run.
                const std::string expected = theirs_.run(c.words, c.written);
                const std::string found = ours_.run(words, c.written);
                // Only the reference's status is checked against the case; ours follows from the
                // comparison below, whose text begins with the exit line.
                EXPECT_EQ(expected.substr(0, expected.find('\n')),
                          "exit " + std::to_string(c.status))
                    << c.what << ":\n"
                    << expected;
                EXPECT_EQ(golden_difference(expected, found), "")
                    << c.what << (t.empty() ? "" : ", on " + t + " threads");
            }
    }

    // Must stay declared before theirs_, whose initializer reads it: members are initialized in
    // the order of declaration.
    const fs::path reference_ = fs::path(REFERENCE_FOLDER) / BALANCE_FILE;
    const workbench ours_{program_folder() + BALANCE_FILE, fs::current_path() / "cross_64"};
    const workbench theirs_{reference_.string(), fs::current_path() / "cross_32"};
};

// A page must be named both after --report and in the case's list of written files; named in the
// words alone, it would be written but not compared.
TEST_F(cross_target, RollsMatchupsAndKnockOutsAreTheSameBytes) {
    expect_same(
        {
            {"the demo's table", {"demo.toml"}},
            {"the demo's rolls, sequences and 64 hits as JSON",
             {"demo.toml", "--rolls", "--hits", "64", "--sequence", "40", "--json"}},
            {"the demo's report", {"demo.toml", "--report", "demo.html"}, {"demo.html"}},
            {"every move type's rolls",
             {"check_roster.toml", "--rolls", "--hits", "64", "--sequence", "10"}},
            {"a generated attacker's 2,048 matchups",
             {"generated.toml", "--attacker", "fighter5", "--hits", "8"}},
            {"a generated attacker and defender, every roll",
             {"generated.toml", "--attacker", "fighter5", "--defender", "fighter9", "--rolls",
              "--hits", "64", "--sequence", "20", "--json"}},
            {"a thousand damages: the floating-point walk to 50%",
             {"wide.toml", "--rolls", "--hits", "16", "--json"}},
            {"a roster of many moves and weapons", {"largest.toml", "--hits", "3"}},
        },
        {"", "1"});
}

// The four-a-side cases state 768M outright because a 64-bit build's default budget is larger and
// holds that fight. Left to the default, our program would give exact odds where a 768M run
// refuses or samples.
TEST_F(cross_target, ExactSampledAndReplayedFightsAreTheSameBytes) {
    std::vector<run_case> cases = {
        {"the test roster's fights", {"fight_roster.toml", "--fights-only", "--json"}},
        {"the test roster's fights replayed",
         {"fight_roster.toml", "--fights-only", "--replay", "7"}},
        {"the demo fight sampled",
         {"demo.toml", "--fights-only", "--sample", "40000", "--json", "--report", "fight.html"},
         {"fight.html"}},
        {"a fight past the limit, refused",
         {"four_a_side.toml", "--fights-only", "--exact", "--memory", "768M"},
         {},
         2},
        {"a fight past the limit, sampled instead",
         {"four_a_side.toml", "--fights-only", "--memory", "768M", "--json"}},
    };
    for (const auto& [side, rounds, seed] : std::vector<std::tuple<int, int, int>>{
             {1, 20, 1}, {1, 20, 2}, {2, 20, 1}, {2, 20, 3}, {3, 6, 5}, {3, 20, 8}})
        cases.push_back({"a generated fight", {fight_file(side, rounds, seed), "--json"}});
    expect_same(cases, {"", "1", "5"});
}

// The diff is expected to end with status 1, as SetUp raised one level in the second roster. The
// sweeps end with 0.
TEST_F(cross_target, SweepsGoalsAndDiffsAreTheSameBytes) {
    expect_same(
        {
            {"a sweep with a goal",
             {"demo.toml", "--vary", "weapon.\"troll club\".magnitude=1..60", "--attacker", "troll",
              "--want", "ko(3) >= 50%", "--json"}},
            {"a grid of a level and a magnitude over the fight",
             {"demo.toml", "--vary", "character.mira.level=2..8", "--vary",
              "move.Firebolt.magnitude=2..6", "--fights-only", "--want", "heroes_win >= 80%",
              "--report", "sweep.html"},
             {"sweep.html"}},
            {"a sweep of fights and matchups",
             {"whatif_roster.toml", "--vary", "character.knight.level=1..12:0.5"}},
            {"the diff of two rosters of many moves and weapons",
             {"diff", "largest.toml", "largest_changed.toml", "--json"},
             {},
             1},
        },
        {"", "6"});
}

// The untouched log must end with status 0 and the faulty one with 1 under the same options, so a
// fault that faulty_log failed to make would show in the status.
TEST_F(cross_target, AuditsAreTheSameBytes) {
    expect_same(
        {
            {"the demo's log, matched and located",
             {"audit", "demo_log.txt", "--roster", "demo.toml", "--locate", "--json"}},
            {"the demo's log, its page",
             {"audit", "demo_log.txt", "--roster", "demo.toml", "--report", "audit.html"},
             {"audit.html"}},
            {"a log with a changed digit, a gap and a cut account",
             {"audit", "faulty_log.txt", "--roster", "demo.toml", "--locate", "--json"},
             {},
             1},
            {"the same, as the summary",
             {"audit", "faulty_log.txt", "--roster", "demo.toml"},
             {},
             1},
            {"forty games' logs one after another, each a new game found",
             {"audit", "long_log.txt", "--roster", "demo.toml", "--locate"},
             {},
             1},
        },
        {"", "1"});
}

}  // namespace
}  // namespace tarnvale_test
