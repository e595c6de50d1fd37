// The built launcher, started as a player starts it, in a folder holding (or
// lacking) the start-up script, against the stand-in engine library; the
// engine records every call the launcher makes (STANDIN_TRACE).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "standin/engine.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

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

// What lies beside the launcher: everything built, or the launcher and the
// engine library in a folder of their own, with or without the plug-in.
enum class beside { everything, no_plugin, plugin_without_declarations, malformed_declarations };

struct launch {
    const char* what;    // what the case protects
    const char* script;  // tarnvale.wdl in the working folder; null: none there
    beside layout;
    std::vector<std::string> command_line;
    std::vector<int> frames;  // what each engine_frame returns, in order
    const char* error;        // a piece of the engine's standard error; "" for none at all
    const char* output = "";  // the script's printed lines
};

class launcher : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = scratch_folder() /
                  ("launcher_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder_);
    }

    // Starts the launcher with the working folder holding the case's script.
    // Other layouts run the launcher and the engine library from a folder of
    // their own: the engine looks for the plug-in and its declarations beside
    // the program.
    finished_program start(const launch& c, int index, std::string* trace) {
        const fs::path work = folder_ / std::to_string(index);
        fs::create_directories(work);
        if (c.script != nullptr) write_file((work / "tarnvale.wdl").string(), c.script);
        const fs::path built = standin::program_folder();
        fs::path launcher_file = built / LAUNCHER_FILE;
        if (c.layout != beside::everything) {
            const fs::path game = work / "game";
            fs::create_directories(game);
            fs::copy_file(launcher_file, game / LAUNCHER_FILE);
            fs::copy_file(built / ENGINE_FILE, game / ENGINE_FILE);
            if (c.layout != beside::no_plugin)
                fs::copy_file(built / standin::plugin_file_name(),
                              game / standin::plugin_file_name());
            if (c.layout == beside::malformed_declarations)
                write_file((game / "brannock.exports").string(),
                           "stat_move number:character -> number\nstat_maxhp number:character "
                           "level\n");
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
        {"a script that stops at once: one frame", "stop\n", beside::everything, plain, {0}, ""},
        {"a script that ends after waiting",
         "wait 3\n",
         beside::everything,
         plain,
         {1, 1, 1, 0},
         ""},
        {"no start-up script: the engine stops on its first frame",
         nullptr,
         beside::everything,
         plain,
         {0},
         "standin: tarnvale.wdl: expected the start-up script in the folder "},
        {"a bad script stops the engine on its first frame, nothing of it run",
         "wait 2\njump 3\n",
         beside::everything,
         plain,
         {0},
         "tarnvale.wdl:2: expected a statement"},
        {"no plug-in beside the program",
         "wait 2\n",
         beside::no_plugin,
         plain,
         {0},
         ": expected a plug-in library to load, found none it can load ("},
        {"no declarations of the plug-in's exports beside it",
         "wait 2\n",
         beside::plugin_without_declarations,
         plain,
         {0},
         "brannock.exports: expected the declarations of the plug-in's exports beside "},
        {"malformed declarations of the plug-in's exports",
         "wait 2\n",
         beside::malformed_declarations,
         plain,
         {0},
         "brannock.exports:2: expected an argument as KIND:ROLE (KIND one of number, string, "
         "entity, text, function, vars), found \"level\"\n"},
        {"a character id where the defender goes: refused, nothing of the script run",
         "print \"ran\"\n"
         "call log_open\n"
         "call stat_register_a 10 12 8\n"
         "goblin = call stat_register_b 6 14 9\n"
         "entity goblin_body = goblin 3\n"
         "sword = call weapon_register \"sword.mdl\" 10\n"
         "slash = call move_register \"Slash\" \"slash_action\" 3 0\n"
         "damage = call weapon_damage goblin goblin_body slash sword\n"
         "call weapon_register 5 10\n"
         "call move_set_effect slash 3\n"
         "call stat_register_a 8 9\n"
         "hp = call stat_maxhp goblin 3\n"
         "print text(hp)\n",
         beside::everything,
         plain,
         {0},
         "standin: tarnvale.wdl:8: expected weapon_damage's argument 1, the defender, an entity; "
         "found the number goblin\n"
         "standin: tarnvale.wdl:9: expected weapon_register's argument 1, the file, a string; "
         "found the number 5\n"
         "standin: tarnvale.wdl:10: expected move_set_effect's argument 2, the effect, a string; "
         "found the number 3\n"
         "standin: tarnvale.wdl:11: expected stat_register_a's argument 3, the base3, a number; "
         "found end of line\n"
         "standin: tarnvale.wdl:13: expected a text reference in text(); found the number "
         "hp\n"},
        {"a move whose action uses itself: stopped 64 deep, the frame returns 0",
         "slash = call move_register \"Slash\" \"slash_action\" 0 0\n"
         "function slash_action\n"
         "  left = call move_use 0 slash\n"
         "end\n"
         "print \"first frame\"\n"
         "wait 1\n"
         "left = call move_use 0 slash\n"
         "print \"never\"\n",
         beside::everything,
         plain,
         {1, 0},
         "standin: tarnvale.wdl:3: expected script functions nested at most 64 deep, found a "
         "deeper chain: slash_action, slash_action, slash_action, ...\n",
         "first frame\n"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        expect_run(cases[i], static_cast<int>(i), cases[i].output);
}

TEST_F(launcher, NamesTheFolderWhereTheStartUpScriptIsMissing) {
    std::string trace;
    const finished_program run =
        start({"no script", nullptr, beside::everything, plain, {0}, ""}, 0, &trace);
    // The folder as the engine sees it; under wine a drive letter and
    // backslashes, so the test looks for its own last part.
    EXPECT_NE(run.error.find("in the folder "), std::string::npos) << run.error;
    EXPECT_NE(run.error.find(folder_.filename().string()), std::string::npos) << run.error;
    EXPECT_NE(run.error.find(", found no such file"), std::string::npos) << run.error;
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
        expect_run({what.c_str(), "wait 2\n", beside::everything, command_lines[i], {1, 1, 0}, ""},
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
    expect_run({"the check character's battle", battle, beside::everything, plain, {1, 1, 0}, ""},
               0,
               "Aldric hp 149 at 2.5 76 entity(0 5)\n"
               "move 15\n"
               "move 15\n"
               "done\n");
}

}  // namespace
}  // namespace tarnvale_test
