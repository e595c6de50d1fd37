// The built launcher, started as a player starts it, in a folder holding (or
// lacking) the start-up script, against the stand-in engine library; the
// engine records every call the launcher makes (STANDIN_TRACE).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "standin/engine.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;

// Changes the environment of the test program itself, which the launcher started afterwards
// inherits. A null value removes the variable, so a caller must undo what it set before the next
// run.
void set_environment(const std::string& name, const char* value) {
#if defined(_WIN32)
    // On Windows a null value deletes the variable, so no branch is needed here.
    SetEnvironmentVariableA(name.c_str(), value);
#else
    // setenv must not be given a null value, so removal has its own call. The last argument, 1,
    // replaces a value that is already there.
    if (value == nullptr)
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value, 1);
#endif
}

// The engine calls of one run: engine_open, the results of each
// engine_frame, engine_close.
std::string engine_calls(const std::vector<int>& frames) {
    // For the frames {1, 0} this gives engine_open, "engine_frame 1", "engine_frame 0" and
    // engine_close, one to a line. The whole trace is compared with it, so a frame too many or a
    // second close fails the test.
    std::string calls = "engine_open tarnvale.wdl null\n";
    for (int result : frames) calls += "engine_frame " + std::to_string(result) + "\n";
    return calls + "engine_close\n";
}

// What lies beside the launcher: everything built, or the launcher and the
// engine library in a folder of their own, with or without the plug-in, its
// declarations as they should not be.
enum class beside {
    // The launcher is run where it was built. The other layouts run a copy of it from a folder
    // named game.
    everything,
    no_plugin,
    // start never copies the declarations, so this layout needs no step of its own.
    plugin_without_declarations,
    malformed_declarations,
    declarations_folder,     // a folder named brannock.exports
    oversized_declarations,  // one byte beyond their limit
};

// What stands at tarnvale.wdl in the working folder: the case's script (or
// nothing), or one of what a script must never be read as.
enum class script_file {
    // A null script in the case leaves the path empty, which is how a missing start-up script is
    // tested.
    text,
    folder,
    oversized,  // one byte beyond the limit
#if !defined(_WIN32)
    device,        // /dev/zero, endless
    // Started through a shell that makes the pipe, so the case's command line is not used.
    endless_pipe,  // the launcher's standard input, fed without end
#endif
};

// The cases fill these fields by position, so a new field belongs at the end, with a default. The
// strings are plain pointers: text built at run time must outlive the call that uses the case.
struct launch {
    const char* what;    // what the case protects
    const char* script;  // tarnvale.wdl in the working folder; null: none there
    beside layout;
    std::vector<std::string> command_line;
    // 1 asks for another frame and 0 is the last one, so a list ends in its only 0.
    std::vector<int> frames;  // what each engine_frame returns, in order
    // A piece is looked for anywhere in the text, while "" demands that nothing at all was
    // written.
    const char* error;        // a piece of the engine's standard error; "" for none at all
    // expect_run does not read this field. It takes the expected output as an argument of its own,
    // and the caller passes the field on.
    const char* output = "";  // the script's printed lines
    script_file file = script_file::text;
};

class launcher : public ::testing::Test {
  protected:
    // The folder bears the test's name, so two tests of this fixture never share files. It is only
    // cleared here, not created: start makes it along with the case's folder, and a test that
    // writes into it directly has to create it first.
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
        // The index must differ between the cases of one test. A folder used twice would still
        // hold the earlier case's files, and fs::copy_file and fs::create_symlink throw when their
        // target exists.
        const fs::path work = folder_ / std::to_string(index);
        fs::create_directories(work);
        const fs::path script = work / "tarnvale.wdl";
        switch (c.file) {
            case script_file::text:
                if (c.script != nullptr) write_file(script.string(), c.script);
                break;
            case script_file::folder:
                fs::create_directories(script);
                break;
            case script_file::oversized:
                // One byte more than 4194304, which is 4 * 1024 * 1024. A line that starts with #
                // is a comment in the script, so nothing but the size can be the reason for
                // refusing this one.
                write_file(script.string(), std::string(4194305, '#'));
                break;
#if !defined(_WIN32)
            case script_file::device:
                // A link lets the launcher open the name it always opens and meet the device
                // behind it.
                fs::create_symlink("/dev/zero", script);
                break;
            case script_file::endless_pipe:
                // /dev/stdin stands for the standard input of the process that opens it, here the
                // launcher's own, which the shell command below feeds.
                fs::create_symlink("/dev/stdin", script);
                break;
#endif
        }
        const fs::path built = standin::program_folder();
        fs::path launcher_file = built / LAUNCHER_FILE;
        // The plug-in and its declarations are looked for beside the program, so taking one of
        // them away or spoiling it needs a folder apart from the build's. Otherwise the case would
        // change what the other tests run with.
        if (c.layout != beside::everything) {
            const fs::path game = work / "game";
            fs::create_directories(game);
            fs::copy_file(launcher_file, game / LAUNCHER_FILE);
            fs::copy_file(built / ENGINE_FILE, game / ENGINE_FILE);
            // The layouts that test the declarations need a plug-in that is there, or its absence
            // would be reported instead.
            if (c.layout != beside::no_plugin)
                fs::copy_file(built / standin::plugin_file_name(),
                              game / standin::plugin_file_name());
            const fs::path declarations = game / "brannock.exports";
            // The first line has the right form. In the second, "level" lacks the KIND:ROLE form,
            // and the expected message names it.
            if (c.layout == beside::malformed_declarations)
                write_file(declarations.string(),
                           "stat_move number:character -> number\nstat_maxhp number:character "
                           "level\n");
            if (c.layout == beside::declarations_folder) fs::create_directories(declarations);
            // One byte more than 1048576, which is 1024 * 1024.
            if (c.layout == beside::oversized_declarations)
                write_file(declarations.string(), std::string(1048577, '#'));
            // Only the program moves. The working folder stays the case's own, so tarnvale.wdl is
            // still found there while the plug-in is sought in game.
            launcher_file = game / LAUNCHER_FILE;
        }
        const fs::path trace_file = work / "engine_calls.txt";
#if !defined(_WIN32)
        // The shell feeds the launcher's standard input until the launcher
        // closes it, and then ends.
        if (c.file == script_file::endless_pipe) {
            // After sh -c and its command, the next word becomes $0, so the launcher's path needs
            // no quoting inside the command. A pipeline ends with the exit code of its last part,
            // so the code seen here is the launcher's and not that of yes.
            finished_program run =
                run_program("/bin/sh", {"sh", "-c", "yes | exec \"$0\"", launcher_file.string()},
                            work.string(), trace_file.string());
            *trace = read_file(trace_file.string());
            return run;
        }
#endif
        finished_program run =
            run_program(launcher_file.string(), c.command_line, work.string(), trace_file.string());
        *trace = read_file(trace_file.string());
        return run;
    }

    // Runs one case and checks all that can be seen of it: the exit code, the trace and the
    // printed lines exactly, and standard error by the case's piece.
    void expect_run(const launch& c, int index, const char* output) {
        SCOPED_TRACE(c.what);
        std::string trace;
        const finished_program run = start(c, index, &trace);
        // Holds for the cases that report an error too: a refused script ends the run early, but
        // the launcher still exits with 0.
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(trace, engine_calls(c.frames));
        EXPECT_EQ(run.output, output);
        // An empty piece would be found in any text, so "" needs a branch of its own to mean that
        // nothing was said.
        if (*c.error == '\0')
            EXPECT_EQ(run.error, "");
        else
            EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    }

    fs::path folder_;
};

// The first word is the program's own name, as the system passes it, so this is a start without
// arguments.
const std::vector<std::string> plain = {"tarnvale"};

// Covers runs that end well and runs the engine refuses. Either way the launcher must open once,
// call frames until one returns 0, and close once. "wait 3" shows the count: three frames return 1
// while the script waits, and the fourth finds its end and returns 0.
TEST_F(launcher, RunsFramesUntilTheEngineStopsThenClosesItOnce) {
    // A vector, since the cases that need a device or a pipe are added further down. Where a
    // script is refused, its expected output is empty although it begins with print or wait, which
    // shows that it is checked whole before any of it runs. The move that uses itself is
    // different: it fails only when called, so its first frame prints and returns 1, and the
    // second returns 0.
    std::vector<launch> cases = {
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
        // Every file is read up to its limit, whatever stands at its path.
        {"a folder named tarnvale.wdl",
         nullptr,
         beside::everything,
         plain,
         {0},
         "standin: tarnvale.wdl: expected a script of at most 4194304 bytes, found a folder\n",
         "",
         script_file::folder},
        {"a script one byte beyond the limit: refused by its size, unread",
         nullptr,
         beside::everything,
         plain,
         {0},
         "standin: tarnvale.wdl: expected a script of at most 4194304 bytes, found 4194305 "
         "bytes\n",
         "",
         script_file::oversized},
        {"a folder named brannock.exports beside the plug-in",
         "wait 2\n",
         beside::declarations_folder,
         plain,
         {0},
         "brannock.exports: expected a declarations file of at most 1048576 bytes, found a "
         "folder\n"},
        {"declarations one byte beyond their limit",
         "wait 2\n",
         beside::oversized_declarations,
         plain,
         {0},
         "brannock.exports: expected a declarations file of at most 1048576 bytes, found 1048577 "
         "bytes\n"},
    };
#if !defined(_WIN32)
    // Paths where a system without them has nothing to stand.
    cases.insert(
        cases.end(),
        {
            {"/dev/zero as the script: read until memory ran out, aborted on std::bad_alloc",
             nullptr,
             beside::everything,
             plain,
             {0},
             "standin: tarnvale.wdl: expected a script of at most 4194304 bytes, found a device, "
             "not a regular file\n",
             "",
             script_file::device},
            {"a pipe that never ends as the script: read up to the limit and a byte more",
             nullptr,
             beside::everything,
             plain,
             {0},
             "standin: tarnvale.wdl: expected a script of at most 4194304 bytes, found more than "
             "4194304 bytes\n",
             "",
             script_file::endless_pipe},
        });
#endif
    // The position in the table names the case's folder, which keeps the cases apart. The expected
    // output comes from the case: "first frame" for the move that uses itself, empty for the rest.
    for (std::size_t i = 0; i < cases.size(); ++i)
        expect_run(cases[i], static_cast<int>(i), cases[i].output);
}

TEST_F(launcher, NamesTheFolderWhereTheStartUpScriptIsMissing) {
    std::string trace;
    // Calls start directly, because expect_run looks for one piece of the message and this test
    // needs three: the words before the folder, the folder, and the reason after it.
    const finished_program run =
        start({"no script", nullptr, beside::everything, plain, {0}, ""}, 0, &trace);
    // The folder as the engine sees it; under wine a drive letter and
    // backslashes, so the test looks for its own last part.
    EXPECT_NE(run.error.find("in the folder "), std::string::npos) << run.error;
    // The run takes place in the subfolder 0 of folder_, so the test's folder appears inside the
    // path and not at its end.
    EXPECT_NE(run.error.find(folder_.filename().string()), std::string::npos) << run.error;
    EXPECT_NE(run.error.find(", found no such file"), std::string::npos) << run.error;
}

// The launcher always opens tarnvale.wdl, so words that name another script, look like options or
// leave a quote open must change neither the trace nor the output.
TEST_F(launcher, AnyCommandLineGivesTheSameRun) {
    // The first list is empty and lacks even the program's name. The last holds a single word of
    // 2000 characters.
    const std::vector<std::string> command_lines[] = {
        {},
        {"tarnvale"},
        {"tarnvale", "other.wdl", "-nx", "--window"},
        {"\"unbalanced", "quote"},
        {"tarnvale", std::string(2000, 'x')},
    };
    for (std::size_t i = 0; i < std::size(command_lines); ++i) {
        std::string words;
        // Words are cut to 20 characters, so the long one does not flood the message of a failed
        // case.
        for (const std::string& w : command_lines[i]) words += " [" + w.substr(0, 20) + "]";
        // Kept in a variable because the case stores only a pointer to its text, which has to last
        // until expect_run returns.
        const std::string what = "command line" + words;
        // "wait 2" gives two frames that return 1 and a third that returns 0, whatever the command
        // line.
        expect_run({what.c_str(), "wait 2\n", beside::everything, command_lines[i], {1, 1, 0}, ""},
                   static_cast<int>(i), "");
    }
}

// Takes one script through strings, calls into the plug-in, an entity, a function run each frame,
// waiting and stopping. Standard error must stay empty, so the script's CR LF line ends must pass
// without a warning.
TEST_F(launcher, RunsTheStartUpScriptOfItsWorkingFolderEndToEnd) {
    // stat_register_a passes the first three numbers and stat_register_b the other three, and the
    // second call gives the character's number. It is 0 here, as the printed entity(0 5) shows,
    // with 5 for the level.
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
    // The two frames that return 1 are the two of "wait 2", and show_move prints in each of them.
    // The third frame prints "done" and meets stop, so there is no third "move 15", and the line
    // after stop is not reached.
    expect_run({"the check character's battle", battle, beside::everything, plain, {1, 1, 0}, ""},
               0,
               "Aldric hp 149 at 2.5 76 entity(0 5)\n"
               "move 15\n"
               "move 15\n"
               "done\n");
}

// The files the engine writes when the environment names them (the record
// of the damage numbers, their picture, the run's outcome, the trace of its
// calls), and the record it reads back to draw the picture: each failure
// said with its reason, none stopping the game.
TEST_F(launcher, SaysWhyEachFileItWritesOrReadsBackFailed) {
    // Differs from launch in that standard error is compared whole. A message said twice, or one
    // too many, fails the case.
    struct files_case {
        const char* what;
        const char* script;
        // Set for this case's run only and removed right after it.
        std::vector<std::pair<std::string, std::string>> environment;
        const char* trace;        // STANDIN_TRACE; null: the test's own, which it checks
        // Left empty where the case sends the trace elsewhere, as there is then no trace to read.
        std::vector<int> frames;  // when the test's own trace
        std::string error;        // the engine's whole standard error
        // True only in the clean run. Elsewhere no picture was asked for, it was sent to another
        // path, or its record could not be written or read back.
        bool picture = false;     // picture.svg drawn
    };
    // The reason in brackets is the system's own text for a path whose folder does not exist.
    const std::string no_file = "found no file it can write (No such file or directory)\n";
#if !defined(_WIN32)
    // On Linux /dev/full can be opened for writing, but each write to it fails as on a full disk.
    // This tests failures that come after the file was opened.
    const char* const full = "found that writing it failed (No space left on device)\n";
#endif
    // The picture is drawn from the record, so a record that cannot be written leads to two
    // messages: its own, then this one, which the case completes with the record's name.
    const std::string not_drawn =
        "standin: picture.svg: expected a picture to draw from the panel ";
    // The paths are relative to the case's working folder, where "folder" exists and "none" does
    // not. /dev/zero as the record is a case apart: writing to it succeeds, so the trouble shows
    // only on reading it back, where the limit of 16777216 bytes, 16 * 1024 * 1024, is named.
    const files_case cases[] = {
        {"a clean run: the record and its picture, nothing said",
         "wait 1\n",
         {{"STANDIN_PANELS", "panels.txt"}, {"STANDIN_PICTURE", "picture.svg"}},
         nullptr,
         {1, 0},
         "",
         true},
        {"the record in a folder that is not there: once, and the picture not drawn",
         "wait 1\n",
         {{"STANDIN_PANELS", "none/panels.txt"}, {"STANDIN_PICTURE", "picture.svg"}},
         nullptr,
         {1, 0},
         "standin: none/panels.txt: expected a panel record to write, " + no_file + not_drawn +
             "record none/panels.txt, found that the record could not be written\n"},
        {"the record a folder",
         "wait 1\n",
         {{"STANDIN_PANELS", "folder"}, {"STANDIN_PICTURE", "picture.svg"}},
         nullptr,
         {1, 0},
         "standin: folder: expected a panel record to write, found a folder\n" + not_drawn +
             "record folder, found that the record could not be written\n"},
        {"the picture a folder",
         "wait 1\n",
         {{"STANDIN_PANELS", "panels.txt"}, {"STANDIN_PICTURE", "folder"}},
         nullptr,
         {1, 0},
         "standin: folder: expected a picture to write, found a folder\n"},
        {"the outcome in a folder that is not there: the outcome of a run an error stopped",
         "x = 1 / 0\n",
         {{"STANDIN_OUTCOME", "none/outcome.txt"}},
         nullptr,
         {0},
         "standin: tarnvale.wdl:1: expected a divisor other than 0, found 1 / 0\n"
         "standin: none/outcome.txt: expected an outcome file to write, " +
             no_file},
        {"the trace a folder: said once, though every call tries it",
         "wait 1\n",
         {},
         "folder",
         {},
         "standin: folder: expected a trace of the engine's calls to write, found a folder\n"},
#if !defined(_WIN32)
        {"/dev/zero as the record: the picture writer read it until memory ran out",
         "wait 1\n",
         {{"STANDIN_PANELS", "/dev/zero"}, {"STANDIN_PICTURE", "picture.svg"}},
         nullptr,
         {1, 0},
         "standin: /dev/zero: expected a panel record of at most 16777216 bytes, found a device, "
         "not a regular file\n"},
        {"a full disk under the record",
         "wait 1\n",
         {{"STANDIN_PANELS", "/dev/full"}, {"STANDIN_PICTURE", "picture.svg"}},
         nullptr,
         {1, 0},
         std::string("standin: /dev/full: expected a panel record to write, ") + full + not_drawn +
             "record /dev/full, found that the record could not be written\n"},
        {"a full disk under the picture: it failed without a word",
         "wait 1\n",
         {{"STANDIN_PANELS", "panels.txt"}, {"STANDIN_PICTURE", "/dev/full"}},
         nullptr,
         {1, 0},
         std::string("standin: /dev/full: expected a picture to write, ") + full},
        {"a full disk under the outcome of a run an error stopped",
         "x = 1 / 0\n",
         {{"STANDIN_OUTCOME", "/dev/full"}},
         nullptr,
         {0},
         std::string("standin: tarnvale.wdl:1: expected a divisor other than 0, found 1 / 0\n"
                     "standin: /dev/full: expected an outcome file to write, ") +
             full},
        {"a full disk under the trace: said once",
         "wait 1\n",
         {},
         "/dev/full",
         {},
         std::string("standin: /dev/full: expected a trace of the engine's calls to write, ") +
             full},
#endif
    };
    // The trace is not listed because its path goes to run_program as an argument.
    const char* const names[] = {"STANDIN_PANELS", "STANDIN_PICTURE", "STANDIN_OUTCOME"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const files_case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path work = folder_ / std::to_string(i);
        // Made for each case, so that those which name "folder" as a file to write find a folder
        // there.
        fs::create_directories(work / "folder");
        write_file((work / "tarnvale.wdl").string(), c.script);
        for (const auto& [name, value] : c.environment) set_environment(name, value.c_str());
        // The case's own path is used as written, so "folder" is taken relative to the working
        // folder. Otherwise the trace goes to a full path that can be read back below.
        const std::string trace = c.trace ? c.trace : (work / "engine_calls.txt").string();
        const finished_program run =
            run_program(standin::program_folder() + LAUNCHER_FILE, plain, work.string(), trace);
        // All three are removed, whichever of them the case set, so that no variable carries over
        // into the next case.
        for (const char* name : names) set_environment(name, nullptr);
        // A file that cannot be written costs a message, but not the game's exit code.
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.error, c.error);
        // Nothing can be read back from a trace sent to a folder or to /dev/full, so only the
        // test's own is compared.
        if (c.trace == nullptr) {
            EXPECT_EQ(read_file(trace), engine_calls(c.frames));
        }
        EXPECT_EQ(fs::exists(work / "picture.svg"), c.picture);
    }
}

#if !defined(_WIN32)
TEST_F(launcher, SaysOnceThatTheScriptsPrintedLinesCannotBeWritten) {
    fs::create_directories(folder_);
    write_file((folder_ / "tarnvale.wdl").string(), "print \"one\"\nwait 1\nprint \"two\"\n");
    // Only standard output is redirected, so the message on standard error still reaches the test.
    // exec puts the launcher in the shell's place, and the exit code is the launcher's.
    const finished_program run = run_program(
        "/bin/sh",
        {"sh", "-c", "exec \"$0\" >/dev/full", standin::program_folder() + LAUNCHER_FILE},
        folder_.string(), "");
    EXPECT_EQ(run.exit_code, 0);
    // The script prints in two different frames, and both lines fail. As the whole of standard
    // error is compared, a second message would fail the test.
    EXPECT_EQ(run.error,
              "standin: standard output: expected the script's printed lines to write, found that "
              "writing them failed (No space left on device)\n");
}
#endif

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// A script within the limit, 250,000 names, that takes some 50 MB to check,
// in 24 MB of address space: the memory that ran out is said, nothing of the
// script runs, and the outcome says it was refused.
TEST_F(launcher, SaysMemoryRanOutWhileLoadingAScriptAndRunsNothingOfIt) {
    fs::create_directories(folder_);
    std::string script;
    // The lines run from "v0 = 0" to "v249999 = 249999". No name repeats, so checking the script
    // means keeping 250,000 of them apart.
    for (int n = 0; n < 250000; ++n)
        script += "v" + std::to_string(n) + " = " + std::to_string(n) + "\n";
    // The loop writes 4,027,780 bytes, under the limit of 4194304, and the print line added below
    // takes 12 more. Beyond the limit the script would be refused for its size and the test would
    // no longer reach the memory, so it stops here instead of going on.
    ASSERT_LE(script.size(), 4194304u);
    write_file((folder_ / "tarnvale.wdl").string(), script + "print \"ran\"\n");
    const fs::path trace = folder_ / "engine_calls.txt";
    // ulimit -v counts in units of 1024 bytes, so 24576 is 24 MB. The limit is set in the shell
    // and stays in force through exec. && keeps the launcher from starting without it.
    const finished_program run =
        run_program("/bin/sh",
                    {"sh", "-c", "ulimit -v 24576 && STANDIN_OUTCOME=outcome.txt exec \"$0\"",
                     standin::program_folder() + LAUNCHER_FILE},
                    folder_.string(), trace.string());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(
        run.error,
        "standin: engine_open: memory ran out while loading tarnvale.wdl; nothing of it ran\n");
    // Even so the launcher goes through its usual course: open, a single frame that returns 0,
    // close.
    EXPECT_EQ(read_file(trace.string()), engine_calls({0}));
    EXPECT_EQ(read_file((folder_ / "outcome.txt").string()), "refused\n");
}
#endif

#if !defined(_WIN32)
// The picture of two numbers, several KB, which the system stops at 1 KB,
// the largest file it lets the game write (their record is a few hundred
// bytes): said, and the part written removed, so that none is left.
TEST_F(launcher, RemovesAPictureWhoseWritingFailed) {
    fs::create_directories(folder_);
    // Two numbers are shown, and the script then waits through further frames, so that the record
    // holds something to draw.
    write_file((folder_ / "tarnvale.wdl").string(),
               "call popnum_init\n"
               "call popnum_show_native 1 100 260 35\n"
               "call popnum_show_native 1 200 300 12\n"
               "wait 1\n"
               "call popnum_handle\n"
               "wait 1\n");
    // POSIX sh counts ulimit -f in blocks of 512 bytes, so 2 means 1024. Writing past that limit
    // normally ends the process with SIGXFSZ. The empty trap ignores the signal, also after exec,
    // so the write fails with "File too large" and the engine can report it.
    const finished_program run = run_program(
        "/bin/sh",
        {"sh", "-c",
         "trap '' XFSZ && ulimit -f 2 && STANDIN_PANELS=panels.txt STANDIN_PICTURE=picture.svg "
         "exec \"$0\"",
         standin::program_folder() + LAUNCHER_FILE},
        folder_.string(), "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.error,
              "standin: picture.svg: expected a picture to write, found that writing it failed "
              "(File too large)\n");
    // The record fits under the limit and must survive: only the picture that failed is removed.
    EXPECT_TRUE(fs::exists(folder_ / "panels.txt"));
    EXPECT_FALSE(fs::exists(folder_ / "picture.svg"));
}
#endif

// The demo's script saved with CR-only line ends, as some editors save it,
// runs as the lines an editor shows: the same battle, the same damage log,
// and one warning.
TEST_F(launcher, RunsTheDemoSavedWithCROnlyLineEndsAsTheDemoWithOneWarning) {
    const std::string demo = read_file(std::string(DEMO_FOLDER) + "/tarnvale.wdl");
    // With LF alone, exchanging one character for the other gives lines that end in a single CR. A
    // CR LF would turn into two CRs and add an empty line, so the test stops here if the demo
    // holds any CR.
    ASSERT_EQ(demo.find('\r'), std::string::npos) << "the demo's lines end in LF";
    std::string cr_only = demo;
    std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
    finished_program runs[2];
    for (int i = 0; i < 2; ++i) {
        // Each run writes log.txt into its working folder, so the two need folders of their own.
        const fs::path work = folder_ / (i == 0 ? "lf" : "cr");
        fs::create_directories(work);
        write_file((work / "tarnvale.wdl").string(), i == 0 ? demo : cr_only);
        runs[i] = run_program(standin::program_folder() + LAUNCHER_FILE, plain, work.string(), "");
        EXPECT_EQ(runs[i].exit_code, 0);
        // Both logs are held against the stored one and not just against each other, so a change
        // that altered both alike would still be noticed.
        EXPECT_EQ(read_file((work / "log.txt").string()),
                  read_file(std::string(DEMO_FOLDER) + "/expected_log.txt"))
            << work;
    }
    EXPECT_EQ(runs[0].error, "");
    EXPECT_EQ(runs[1].error,
              "standin: tarnvale.wdl:1: warning: the script has CR-only line ends: " +
                  std::to_string(std::count(demo.begin(), demo.end(), '\n')) +
                  " lines end in a lone CR, this one first; each ends its line, as LF and CR LF "
                  "do\n");
    // Makes sure that the battle was really played to its end. Without it, two empty outputs would
    // pass the comparison below.
    EXPECT_NE(runs[0].output.find("=== Aldric and Mira win the battle in round 3 ==="),
              std::string::npos);
    EXPECT_EQ(runs[1].output, runs[0].output);
}

}  // namespace
}  // namespace tarnvale_test
