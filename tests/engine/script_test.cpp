// The stand-in engine's start-up script language, run in process on a fresh
// copy of the plug-in: what a battle script needs, and the exact error of
// every kind of bad script.
#include "standin/script.h"

#include <climits>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace tarnvale_test {
namespace {

// A script whose printed lines and reported errors the test reads.
struct captured_script {
    std::vector<std::string> printed, reported;
    standin::script script{{[this](const std::string& line) { printed.push_back(line); },
                            [this](const std::string& error) { reported.push_back(error); }}};
};

class start_up_script : public plugin_test, protected captured_script {
  protected:
    bool load(const std::string& text) {
        return script.parse("battle.wdl", text) && script.start(engine);
    }

    // Runs frames until the script ends; the number of frames it took.
    int frames_until_end() {
        int frames = 1;
        while (script.frame()) ++frames;
        return frames;
    }
};

using lines = std::vector<std::string>;

TEST_F(start_up_script, RegistersACharacterCallsStatsRunsAFunctionWaitsAndStops) {
    ASSERT_TRUE(
        load("# The check character, and his critical chance shown every frame.\n"
             "string hero_name = \"Aldric\"\n"
             "call stat_register_a 10 12 8\n"
             "hero = call stat_register_b 6 14 9   # id 0\n"
             "entity hero_body = hero 2.5\n"
             "hp = call stat_maxhp hero 5\n"
             "print hero_name \"max hp\" hp \"# not a comment\"\n"
             "function show_critical\n"
             "\tcritical = call stat_critical hero\n"
             "\tprint \"critical\" critical\n"
             "end\n"
             "every_frame show_critical\n"
             "wait 2\n"
             "hp = call stat_maxhp hero 2.5\n"
             "print \"at 2.5\" hp hero_body -0.5\n"
             "stop\n"
             "print \"after the stop\"\n"))
        << reported.at(0);
    EXPECT_TRUE(printed.empty()) << "nothing runs before the first frame";
    EXPECT_EQ(frames_until_end(), 3);
    EXPECT_EQ(printed, (lines{"Aldric max hp 149 # not a comment", "critical 13", "critical 13",
                              "at 2.5 76 entity(0 2.5) -0.5"}));
    EXPECT_EQ(engine.runs_of("show_critical"), 2);
    EXPECT_FALSE(script.frame()) << "an ended script stays ended";
    EXPECT_TRUE(reported.empty());
}

TEST_F(start_up_script, ThePlugInFindsAndRunsItsFunctionsThroughTheEngine) {
    ASSERT_TRUE(
        load("call stat_register_a 10 12 8\n"
             "hero = call stat_register_b 6 14 9\n"
             "wait 1\n"
             "function show_move\n"
             "  move = call stat_move hero\n"
             "  print \"move\" move\n"
             "end\n"));
    EXPECT_EQ(standin::engine::engine_getscript("no_such_function"), nullptr);
    void* show_move = standin::engine::engine_getscript("show_move");
    ASSERT_NE(show_move, nullptr);
    ASSERT_TRUE(script.frame());
    standin::engine::engine_callscript4(show_move, 0, 0, 0, 0);
    EXPECT_EQ(printed, (lines{"move 15"}));
}

TEST_F(start_up_script, AFunctionRunBeforeItsNamesHaveValuesStopsTheScript) {
    // The function stands below hero's line, but the plug-in may run it at
    // any time: here before the first frame.
    ASSERT_TRUE(
        load("call stat_register_a 10 12 8\n"
             "hero = call stat_register_b 6 14 9\n"
             "function show_move\n"
             "  move = call stat_move hero\n"
             "end\n"
             "wait 5\n"));
    standin::engine::engine_callscript4(standin::engine::engine_getscript("show_move"), 0, 0, 0, 0);
    EXPECT_EQ(reported,
              (lines{"battle.wdl:4: \"hero\" has no value yet: it is first given one at line 2"}));
    EXPECT_FALSE(script.frame());
}

TEST_F(start_up_script, StopInsideAFunctionEndsTheScriptThere) {
    ASSERT_TRUE(
        load("function last_frame\n"
             "  print \"before\"\n"
             "  stop\n"
             "  print \"after\"\n"
             "end\n"
             "wait 1\n"
             "every_frame last_frame\n"
             "wait 10\n"
             "print \"main goes on\"\n"));
    EXPECT_EQ(frames_until_end(), 2);
    EXPECT_EQ(printed, (lines{"before"}));
}

TEST_F(start_up_script, TheLinesAfterAWaitRunThatManyFramesLater) {
    ASSERT_TRUE(load("print \"frame 1\"\nwait 3\nprint \"frame 4\"\nwait 1\n"));
    for (int frame = 1; frame <= 3; ++frame) {
        EXPECT_TRUE(script.frame()) << "frame " << frame;
        EXPECT_EQ(printed.size(), 1u) << "frame " << frame;
    }
    EXPECT_TRUE(script.frame());
    EXPECT_EQ(printed, (lines{"frame 1", "frame 4"}));
    EXPECT_FALSE(script.frame()) << "the main sequence ends after its last wait";
}

TEST_F(start_up_script, TheTimeStepIsOneTickUntilTheScriptSetsIt) {
    ASSERT_TRUE(load("wait 1\ntime_step 0.25\nwait 1\n"));
    EXPECT_EQ(*engine.vars()->time_step, V(1));
    script.frame();
    EXPECT_EQ(*engine.vars()->time_step, V(1));
    script.frame();
    EXPECT_EQ(*engine.vars()->time_step, V(0.25));
}

TEST_F(start_up_script, ANullTextReferenceStopsThePrint) {
    // stat_register_a has no result: the var 0, which is no text.
    ASSERT_TRUE(
        load("nothing = call stat_register_a 1 1 1\nprint text(nothing)\nprint \"after\"\n"));
    EXPECT_FALSE(script.frame());
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(reported, (lines{"battle.wdl:2: text(nothing) is a null text reference"}));
}

TEST(start_up_script_values, StringsEntitiesAndTextReferencesReachThePlugInUnchanged) {
    // script_probe hands back what it receives: a string's character pointer,
    // an entity's level; and runs a function named by a text reference.
    standin::engine engine;
    ASSERT_TRUE(engine.load_plugin(standin::program_folder() + PROBE_FILE)) << engine.error();
    captured_script run;
    ASSERT_TRUE(run.script.parse("battle.wdl",
                                 "string sword_file = \"sword.mdl\"\n"
                                 "entity hero = 0 2.5\n"
                                 "file = call probe_text sword_file\n"
                                 "axe = call probe_text \"axe.mdl\"\n"
                                 "level = call probe_level hero\n"
                                 "function slash\n"
                                 "  inner = call probe_text \"inner\"\n"
                                 "  print \"slash at level\" level text(inner)\n"
                                 "end\n"
                                 "slash_name = call probe_text \"slash\"\n"
                                 "call probe_run slash_name\n"
                                 "call probe_run slash_name\n"
                                 "print text(file) text(axe) level sword_file hero\n") &&
                run.script.start(engine));
    EXPECT_FALSE(run.script.frame());
    EXPECT_EQ(run.printed, (lines{"slash at level 2.5 inner", "slash at level 2.5 inner",
                                  "sword.mdl axe.mdl 2.5 sword.mdl entity(0 2.5)"}));
    EXPECT_EQ(engine.runs_of("slash"), 2);
    EXPECT_TRUE(run.reported.empty());
    EXPECT_TRUE(engine.faults().empty());
}

TEST_F(start_up_script, FightsABattleThroughWeaponsMovesAndDamage) {
    // A move whose action calls back into the plug-in while move_use runs,
    // a weapon's file text, an attack and its critical flag.
    ASSERT_TRUE(
        load("call stat_register_a 10 12 8\n"
             "hero = call stat_register_b 6 14 9\n"
             "entity attacker = hero 5\n"
             "entity defender = hero 5\n"
             "sword = call weapon_register \"sword.mdl\" 10\n"
             "file = call weapon_get_file sword\n"
             "function slash_action\n"
             "  skill = call stat_skill hero 5\n"
             "  print \"slash with skill\" skill\n"
             "end\n"
             "slash = call move_register \"Slash\" \"slash_action\" 3 0\n"
             "call move_set_magnitude slash 3\n"
             "call move_set_mastery slash 80 120\n"
             "points = call move_use 10 slash\n"
             "points = call move_use points slash\n"
             "points = call move_use points slash\n"
             "damage = call weapon_damage defender attacker slash sword\n"
             "critical = call weapon_last_critical\n"
             "print text(file) points damage yes_no(critical)\n"
             "damage = call weapon_damage defender attacker slash sword\n"
             "critical = call weapon_last_critical\n"
             "print damage yes_no(critical)\n"))
        << reported.at(0);
    EXPECT_EQ(frames_until_end(), 1);
    EXPECT_EQ(printed, (lines{"slash with skill 12", "slash with skill 12", "slash with skill 12",
                              "sword.mdl 1 161 yes", "65 no"}));
    EXPECT_TRUE(reported.empty());
}

TEST(script_numbers, AreVarsOfValueTimes1024TruncatedTowardZero) {
    const struct {
        const char* text;
        standin::var raw;
    } numbers[] = {
        {"0", 0},
        {"149", 149 * 1024},
        {"-0.5", -512},
        {"2.25", 2304},
        {"0.0009765625", 1},  // the smallest step
        {"0.1", 102},         // 102.4
        {"-0.1", -102},
        {"2097151.9990234375", INT32_MAX},
        {"-2097152", INT32_MIN},
        {"007.5000000000", 7680},
    };
    for (const auto& n : numbers) {
        standin::var raw = 12345;
        EXPECT_TRUE(standin::parse_var(n.text, &raw)) << n.text;
        EXPECT_EQ(raw, n.raw) << n.text;
    }
    for (const char* bad : {"2097152", "-2097152.0009765625", "1.", ".5", "+1", "1e3", "--1", "",
                            "0.00000000001", "99999999999999999999"}) {
        standin::var raw = 12345;
        EXPECT_FALSE(standin::parse_var(bad, &raw)) << bad;
        EXPECT_EQ(raw, 12345) << bad << " leaves the var alone";
    }
}

TEST(script_numbers, PrintAsExactDecimals) {
    const struct {
        standin::var raw;
        const char* text;
    } numbers[] = {
        {0, "0"},
        {149 * 1024, "149"},
        {-512, "-0.5"},
        {1, "0.0009765625"},
        {-1, "-0.0009765625"},
        {102, "0.099609375"},
        {INT32_MAX, "2097151.9990234375"},
        {INT32_MIN, "-2097152"},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(standin::format_var(n.raw), n.text) << n.raw;
        standin::var back = 0;
        EXPECT_TRUE(standin::parse_var(n.text, &back) && back == n.raw) << n.text << " reads back";
    }
}

TEST_F(start_up_script, ABadScriptIsRefusedWithItsErrorBeforeAnythingRuns) {
    const char* const statement_list =
        "a statement (string, entity, call, NAME = call, function, end, every_frame, time_step, "
        "wait, print or stop)";
    const char* const number_form =
        "a number such as 12, -3 or 2.5 (at most 10 digits after the point, from -2097152 up to "
        "2097152)";
    // Every script registers a character first: after the refusal, the next
    // registration must still get id 0.
    const std::string head = "call stat_register_a 1 1 1\nhero = call stat_register_b 1 1 1\n";
    const struct {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"unknown statement", "jump 3",
         std::string("3: expected ") + statement_list + ", found \"jump\""},
        {"statement starting with a symbol", "= 3",
         std::string("3: expected ") + statement_list + ", found \"=\""},
        {"unclosed string", "print \"hello", "3: expected a closing \" for the string"},
        {"malformed number", "call stat_maxhp hero 1.2.3",
         std::string("3: expected ") + number_form + ", found \"1.2.3\""},
        {"number beyond a var", "call stat_maxhp hero 2097152",
         std::string("3: expected ") + number_form + ", found \"2097152\""},
        {"too many digits after the point", "time_step 0.00000000001",
         std::string("3: expected ") + number_form + ", found \"0.00000000001\""},
        {"stray character", "call stat_maxhp a-b",
         "3: expected a name, a number or a string, found \"a-b\""},
        {"name without a value", "hp = call stat_maxhp foe 5",
         "3: expected a name given a value on a line above, found \"foe\""},
        {"name used above its first value", "print hp\nhp = call stat_maxhp hero 5",
         "3: expected a name given a value on a line above, found \"hp\""},
        {"call result used as its own first argument", "x = call stat_move x",
         "3: expected a name given a value on a line above, found \"x\""},
        {"string name given twice", "string s = \"a\"\nstring s = \"b\"",
         "4: expected a new name, \"s\" is already the string of line 3"},
        {"entity named like a call result", "entity hero = 0 1",
         "3: expected a new name, \"hero\" is already the call result of line 2"},
        {"call result into a string's name", "string s = \"a\"\ns = call stat_move hero",
         "4: expected a name for a call result, \"s\" is the string of line 3"},
        {"string without =", "string s \"a\"", "3: expected \"=\", found the string \"a\""},
        {"string without quotes", "string s = a",
         "3: expected the string's text in double quotes, found \"a\""},
        {"statement word as a name", "string wait = \"a\"",
         "3: expected a name for the string, found \"wait\""},
        {"entity with a string as its id", "entity e = \"a\" 1",
         "3: expected the character id (a number or a call result), found the string \"a\""},
        {"entity with a string name as its level", "string s = \"a\"\nentity e = hero s",
         "4: expected the level (a number or a call result), found \"s\", the string of line 3"},
        {"entity without a level", "entity e = hero",
         "3: expected the level (a number or a call result), found end of line"},
        {"entity with too much", "entity e = hero 1 2", "3: expected end of line, found \"2\""},
        {"call without an export", "call",
         "3: expected the name of a plug-in export, found end of line"},
        {"five arguments", "call stat_maxhp 1 2 3 4 5",
         "3: expected at most 4 arguments for stat_maxhp, found 5"},
        {"argument that is a symbol", "call stat_maxhp hero (",
         "3: expected an argument (a number, a string or a name), found \"(\""},
        {"assignment without call", "hp = stat_maxhp hero 5",
         "3: expected call after \"hp =\", found \"stat_maxhp\""},
        {"export the plug-in lacks, the first by line",
         "function f\n  call stat_none_yet\nend\ncall stat_nothing",
         "4: the plug-in has no export stat_none_yet"},
        {"wait inside a function", "function f\n  wait 1\nend",
         "4: expected no wait inside function f (a script function runs to its end when called)"},
        {"wait of no frames", "wait 0",
         "3: expected a whole number of frames, at least 1, found \"0\""},
        {"wait of part of a frame", "wait 1.5",
         "3: expected a whole number of frames, at least 1, found \"1.5\""},
        {"wait for a name", "wait hero",
         "3: expected a whole number of frames, at least 1, found \"hero\""},
        {"time step of zero", "time_step 0", "3: expected a time step above 0, found \"0\""},
        {"negative time step", "time_step -1", "3: expected a time step above 0, found \"-1\""},
        {"function inside a function", "function f\nfunction g\nend",
         "4: expected end of function f before a new function"},
        {"function without an end", "function f\n  print \"x\"",
         "3: expected an end line for function f"},
        {"end without a function", "end", "3: expected a function before its end"},
        {"function defined twice", "function f\nend\nfunction f\nend",
         "5: expected a new function name, f is already the function of line 3"},
        {"function without a name", "function",
         "3: expected the name of the function, found end of line"},
        {"every frame of an unknown function", "every_frame tick",
         "3: expected the name of a function of this script, found \"tick\""},
        {"stop with more", "stop now", "3: expected end of line, found \"now\""},
        {"end with more", "function f\nend f", "4: expected end of line, found \"f\""},
        {"text of a string", "string s = \"a\"\nprint text(s)",
         "4: expected the name of a call result that is a text reference, found \"s\", the string "
         "of line 3"},
        {"text without parentheses", "print text hero", "3: expected \"(\", found \"hero\""},
        {"yes_no of an entity", "entity e = 0 1\nprint yes_no(e)",
         "4: expected the name of a call result that is a flag, found \"e\", the entity of line 3"},
        {"text unclosed", "print text(hero", "3: expected \")\", found end of line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        printed.clear();
        reported.clear();
        EXPECT_FALSE(load(head + c.text + "\nprint \"ran\"\n"));
        EXPECT_EQ(reported, lines{"battle.wdl:" + c.error});
        EXPECT_FALSE(script.frame()) << "a refused script has no frames";
        EXPECT_TRUE(printed.empty());
    }
    EXPECT_EQ(character(1, 1, 1, 1, 1, 1), 0) << "no refused script registered a character";
}

}  // namespace
}  // namespace tarnvale_test
