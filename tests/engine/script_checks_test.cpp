// What the stand-in checks beyond the grammar: the names of script functions
// where the plug-in looks one up, the plug-in's error boxes, null records in
// a print, and the lifetime of a script's functions; and every suggestion an
// error makes, in one table.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "script_fixture.h"
#include "support/scratch_folder.h"

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;

TEST_F(refused_script, EverySuggestionOfAnErrorAndNothingOfTheScriptRun) {
    // hero and hp are numbers of lines 2 and 3; the functions stand below
    // every case, as a script may define them anywhere.
    const std::string head =
        "call stat_register_a 1 1 1\n"
        "hero = call stat_register_b 1 1 1\n"
        "hp = call stat_maxhp hero 1\n";
    // These definitions are what quik_action and stagger_efect are close to. They come after the
    // case, so a suggestion here also shows that functions defined further down count as
    // candidates, unlike number names such as mana.
    const std::string tail =
        "function quick_action\nend\n"
        "function stagger_effect\nend\n";
    const std::string functions = "expected the name of one of the script's functions, found ";
    const std::string operators = "expected an operator (+ - * / < <= > >= == !=) or end of line, ";
    // Ends the error only where the refused word holds a curly quote, in UTF-8 or as a single
    // Windows-1252 byte. The byte 0x92 alone does not decide it: after 0xC4 it is the second half
    // of the letter U+0112.
    const std::string quotes = " (a string takes straight double quotes)";
    const std::string not_a_value = "expected a name, a number or a string, found ";
    expect_refused(
        head,
        {
            {"a misspelt action",
             "quick = call move_register \"Quick\" \"quik_action\" 2 2",
             {"4: " + functions + "\"quik_action\" (did you mean quick_action?)"}},
            {"a misspelt effect",
             "call move_set_effect 0 \"stagger_efect\"",
             {"4: " + functions + "\"stagger_efect\" (did you mean stagger_effect?)"}},
            {"an action named like no function",
             "call move_register \"Quick\" \"hero\" 2 2",
             {"4: " + functions + "\"hero\""}},
            {"= for == in an if, and no error of the if's end",
             "if hp = 0\n  print \"x\"\nelse\nend",
             {"4: " + operators + "found \"=\" (did you mean ==?)"}},
            {"= for == in a while",
             "while hp = 0\nend",
             {"4: " + operators + "found \"=\" (did you mean ==?)"}},
            {"= for == after a name's =",
             "low = hp = 0",
             {"4: " + operators + "found \"=\" (did you mean ==?)"}},
            {"curly double quotes",
             "print \xe2\x80\x9cx\xe2\x80\x9d",
             {"4: " + not_a_value + "\"U+201CxU+201D\"" + quotes}},
            {"curly single quotes",
             "print \xe2\x80\x98x\xe2\x80\x99",
             {"4: " + not_a_value + "\"U+2018xU+2019\"" + quotes}},
            {"Windows-1252 double quotes",
             "print \x93x\x94",
             {"4: " + not_a_value + "\"\\x93x\\x94\"" + quotes}},
            {"Windows-1252 single quotes",
             "print \x91x\x92",
             {"4: " + not_a_value + "\"\\x91x\\x92\"" + quotes}},
            {"a letter of UTF-8 whose bytes hold 0x92 is no quote",
             "print \xc4\x92x",
             {"4: " + not_a_value + "\"U+0112x\""}},
            {"a misspelt export",
             "call stat_regster_b 1 1 1",
             {"4: expected the name of one of brannock's exports, found stat_regster_b (did you "
              "mean stat_register_b?)"}},
            {"a misspelt name",
             "print heor",
             {"4: expected a name given a value on a line above, found \"heor\" (did you mean "
              "hero?)"}},
            {"a name of a line below is no suggestion",
             "print mana2\nmana = 1",
             {"4: expected a name given a value on a line above, found \"mana2\""}},
            {"a misspelt statement word",
             "prnt hero",
             {"4: expected a statement (string, entity, call, NAME = ..., function, end, if, "
              "else, while, every_frame, time_step, wait, print or stop), found \"prnt\" (did "
              "you mean print?)"}},
            {"a misspelt every-frame function",
             "every_frame stager_effect",
             {"4: expected the name of a function of this script, found \"stager_effect\" (did "
              "you mean stagger_effect?)"}},
        },
        tail);
}

TEST_F(start_up_script, AFunctionNameFromANameIsCheckedWhenTheCallRuns) {
    ASSERT_TRUE(
        load("function quick_action\n"
             "  print \"quick\"\n"
             "end\n"
             "string good = \"quick_action\"\n"
             "string bad = \"quik_action\"\n"
             "quick = call move_register \"Quick\" good 2 2\n"
             "call move_set_effect quick good\n"
             "print \"registered\" quick\n"
             "call move_set_effect quick bad\n"
             "print \"never\"\n"))
        << reported.at(0);
    EXPECT_FALSE(script.frame());
    EXPECT_EQ(printed, (lines{"registered 0"}));
    EXPECT_EQ(reported, (lines{"battle.wdl:9: expected the name of one of the script's "
                               "functions, found \"quik_action\" (did you mean quick_action?)"}));
    // frame() is false after a normal end too; failed() tells an end by an error from that.
    EXPECT_TRUE(script.failed());
    // The refused call never reached the plug-in: the effect is still the good one.
    call("move_effect_function", 0);
    // The count belongs to the engine and rises although the script has already failed. It is 1
    // because only the effect was run, not the move's action, which has the same name.
    EXPECT_EQ(engine.runs_of("quick_action"), 1);
}

// An error box is reported like an error but does not end the script: "after" is still printed,
// and failed() stays false.
TEST_F(start_up_script, APlugInErrorBoxIsShownWithTheLineThatRanAndTheScriptGoesOn) {
    // The damage log cannot be opened where a folder of its name stands.
    const fs::path log = scratch_folder() / "log.txt";
    // A plain file left under this name would make create_directory fail, so whatever is there
    // goes first.
    fs::remove_all(log);
    fs::create_directory(log);
    ASSERT_TRUE(load("print \"before\"\ncall log_open\nprint \"after\"\n"));
    EXPECT_FALSE(script.frame());
    // Taken away once the frame has run, so that the folder does not block a later log_open in the
    // same place.
    fs::remove_all(log);
    EXPECT_EQ(printed, (lines{"before", "after"}));
    EXPECT_EQ(
        reported,
        (lines{"battle.wdl:2: the plug-in shows an error box: \"Could not open log file.\""}));
    EXPECT_EQ(script.error_boxes(), 1);
    EXPECT_FALSE(script.failed());
}

TEST_F(start_up_script, AFunctionHandleThatOutlivesItsScriptRunsNothing) {
    // Held by pointer so that the script can be destroyed in mid-test while the engine and the
    // plug-in, which still know its function, live on.
    auto run = std::make_unique<captured_script>();
    ASSERT_TRUE(run->script.load("battle.wdl",
                                 "function slash_action\n"
                                 "  print \"slash\"\n"
                                 "end\n"
                                 "slash = call move_register \"Slash\" \"slash_action\" 0 0\n",
                                 engine));
    EXPECT_FALSE(run->script.frame());
    void* handle = standin::engine::engine_getscript("slash_action");
    ASSERT_NE(handle, nullptr);
    run.reset();
    // The engine runs the handle, directly and as the plug-in's move 0's action.
    standin::engine::engine_callscript4(handle, 0, 0, 0, 0);
    // The points come back unchanged because the move was registered with 0 as its third argument,
    // the number move_use takes off.
    EXPECT_EQ(call("move_use", V(1), 0), V(1));
    // One run is the direct call, the other comes through move_use. The engine counts both,
    // although no script is left to run the function's lines.
    EXPECT_EQ(engine.runs_of("slash_action"), 2);
}

class probed_script : public ::testing::Test, protected captured_script {
  protected:
    // A failed ASSERT in SetUp makes the test framework skip the test's body, so no script is
    // loaded against an engine without its plug-in.
    void SetUp() override {
        ASSERT_TRUE(engine.load_plugin(standin::program_folder() + PROBE_FILE)) << engine.error();
    }
    standin::engine engine;
};

TEST_F(probed_script, ANullRecordAnExportHandsBackStopsTheLineThatReadsIt) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"s = call probe_null_string\nprint \"a\" s",
         "battle.wdl:2: expected s to point to characters, found a null string"},
        {"e = call probe_null_entity\nprint \"a\" e",
         "battle.wdl:2: expected e to point to an entity, found a null entity"},
        {"s = call probe_null_string\ncall probe_call s",
         "battle.wdl:2: expected s to name one of the script's functions, found a null string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The fixture's two lists gather across loads, so without clearing them the second case
        // would also see the first one's error.
        printed.clear();
        reported.clear();
        ASSERT_TRUE(script.load("battle.wdl", c.script, engine)) << reported.at(0);
        EXPECT_FALSE(script.frame());
        // The "a" in front of the null value is missing too: a print reads its values before it
        // hands over a line.
        EXPECT_TRUE(printed.empty());
        EXPECT_EQ(reported, lines{c.error});
    }
    // In the last case probe_call would read the characters through its null argument. An empty
    // list shows that the script stopped before the plug-in was entered.
    EXPECT_TRUE(engine.faults().empty());
}

}  // namespace
}  // namespace tarnvale_test
