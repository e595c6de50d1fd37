// The built launcher, started as a player starts it, in a folder holding (or
// lacking) the start-up script, against the stand-in engine library; the
// engine records every call the launcher makes (STANDIN_TRACE).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "standin/engine.h"

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;

// The engine calls of one run: engine_open, the results of each
// engine_frame, engine_close.
std::string engine_calls(const std::vector<int>& frames) {
    std::string calls = "engine_open tarnvale.wdl null\n";
    for (int result : frames) calls += "engine_frame " + std::to_string(result) + "\n";
    return calls + "engine_close\n";
}

struct launch {
    const char* what;    // what the case protects
    const char* script;  // tarnvale.wdl in the working folder; null: none there
    bool plugin_beside_launcher;
    std::vector<std::string> command_line;
    std::vector<int> frames;  // what each engine_frame returns, in order
    const char* error;        // a piece of the engine's standard error; "" for none at all
};

class launcher : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::current_path() /
                  ("launcher_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder_);
    }

    // Starts the launcher with the working folder holding the case's script.
    // Without the plug-in, the launcher and the engine library run from a
    // folder of their own: the engine looks for the plug-in beside the program.
    finished_program start(const launch& c, int index, std::string* trace) {
        const fs::path work = folder_ / std::to_string(index);
        fs::create_directories(work);
        if (c.script != nullptr) write_file((work / "tarnvale.wdl").string(), c.script);
        fs::path launcher_file = fs::path(standin::program_folder()) / LAUNCHER_FILE;
        if (!c.plugin_beside_launcher) {
            const fs::path game = work / "game";
            fs::create_directories(game);
            fs::copy_file(launcher_file, game / LAUNCHER_FILE);
            fs::copy_file(fs::path(standin::program_folder()) / ENGINE_FILE, game / ENGINE_FILE);
            launcher_file = game / LAUNCHER_FILE;
        }
        const fs::path trace_file = work / "engine_calls.txt";
        finished_program run =
            run_program(launcher_file.string(), c.command_line, work.string(), trace_file.string());
        *trace = read_file(trace_file.string());
        return run;
    }

    void expect_run(const launch& c, int index, const char* output) {
        SCOPED_TRACE(c.what);
        std::string trace;
        const finished_program run = start(c, index, &trace);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(trace, engine_calls(c.frames));
        EXPECT_EQ(run.output, output);
        if (*c.error == '\0')
            EXPECT_EQ(run.error, "");
        else
            EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    }

    fs::path folder_;
};

const std::vector<std::string> plain = {"tarnvale"};

TEST_F(launcher, RunsFramesUntilTheEngineStopsThenClosesItOnce) {
    const launch cases[] = {
        {"a script that stops at once: one frame", "stop\n", true, plain, {0}, ""},
        {"a script that ends after waiting", "wait 3\n", true, plain, {1, 1, 1, 0}, ""},
        {"no start-up script: the engine stops on its first frame",
         nullptr,
         true,
         plain,
         {0},
         "tarnvale.wdl: cannot read the start-up script"},
        {"a bad script stops the engine on its first frame, nothing of it run",
         "wait 2\njump 3\n",
         true,
         plain,
         {0},
         "tarnvale.wdl:2: expected a statement"},
        {"no plug-in beside the program", "wait 2\n", false, plain, {0}, "cannot load"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        expect_run(cases[i], static_cast<int>(i), "");
}

TEST_F(launcher, AnyCommandLineGivesTheSameRun) {
    const std::vector<std::string> command_lines[] = {
        {},
        {"tarnvale"},
        {"tarnvale", "other.wdl", "-nx", "--window"},
        {"\"unbalanced", "quote"},
        {"tarnvale", std::string(2000, 'x')},
    };
    for (std::size_t i = 0; i < std::size(command_lines); ++i) {
        std::string words;
        for (const std::string& w : command_lines[i]) words += " [" + w.substr(0, 20) + "]";
        const std::string what = "command line" + words;
        expect_run({what.c_str(), "wait 2\n", true, command_lines[i], {1, 1, 0}, ""},
                   static_cast<int>(i), "");
    }
}

TEST_F(launcher, RunsTheStartUpScriptOfItsWorkingFolderEndToEnd) {
    const char* battle =
        "# The check character: his hit points, then his move each frame.\r\n"
        "string hero_name = \"Aldric\"\r\n"
        "call stat_register_a 10 12 8\r\n"
        "hero = call stat_register_b 6 14 9\r\n"
        "entity hero_body = hero 5\r\n"
        "hp = call stat_maxhp hero 5\r\n"
        "hp_low = call stat_maxhp hero 2.5\r\n"
        "print hero_name \"hp\" hp \"at 2.5\" hp_low hero_body\r\n"
        "function show_move\r\n"
        "    move = call stat_move hero\r\n"
        "    print \"move\" move\r\n"
        "end\r\n"
        "every_frame show_move\r\n"
        "wait 2\r\n"
        "print \"done\"\r\n"
        "stop\r\n"
        "print \"never\"\r\n";
    expect_run({"the check character's battle", battle, true, plain, {1, 1, 0}, ""}, 0,
               "Aldric hp 149 at 2.5 76 entity(0 5)\n"
               "move 15\n"
               "move 15\n"
               "done\n");
}

}  // namespace
}  // namespace tarnvale_test
