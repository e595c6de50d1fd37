// The stand-in engine's start-up script language, run in process on a fresh
// copy of the plug-in: what a battle script needs, and the exact error of
// every kind of bad script.
#include "standin/script.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "script_fixture.h"

namespace tarnvale_test {
namespace {

// Frame 1 runs the main sequence down to the wait and then show_critical; frame 2 runs only
// show_critical. Frame 3 resumes the main sequence and reaches stop before the every-frame
// function has its turn. That gives three frames but two "critical" lines.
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
    // load() only checks the script and makes its functions known to the engine; the registrations
    // and prints wait for frame().
    EXPECT_TRUE(printed.empty()) << "nothing runs before the first frame";
    EXPECT_EQ(frames_until_end(), 3);
    // A # inside quotes is text, while the one after the call to stat_register_b starts a comment.
    // An entity prints as its character id and level, so hero_body shows as entity(0 2.5).
    EXPECT_EQ(printed, (lines{"Aldric max hp 149 # not a comment", "critical 13", "critical 13",
                              "at 2.5 76 entity(0 2.5) -0.5"}));
    EXPECT_EQ(engine.runs_of("show_critical"), 2);
    EXPECT_FALSE(script.frame()) << "an ended script stays ended";
    EXPECT_TRUE(reported.empty());
}

// Functions can be looked up as soon as the script is loaded, even though show_move stands below a
// wait that has not been reached.
TEST_F(start_up_script, ThePlugInFindsAndRunsItsFunctionsThroughTheEngine) {
    ASSERT_TRUE(
        load("call stat_register_a 10 12 8\n"
             "hero = call stat_register_b 6 14 9\n"
             "wait 1\n"
             "function show_move\n"
             "  move = call stat_move hero\n"
             "  print \"move\" move\n"
             "end\n"));
    // An unknown name gives a null handle, so a caller can tell a missing function from one that
    // does nothing.
    EXPECT_EQ(standin::engine::engine_getscript("no_such_function"), nullptr);
    void* show_move = standin::engine::engine_getscript("show_move");
    ASSERT_NE(show_move, nullptr);
    // This frame must come before the call below, since it gives hero the value that show_move
    // reads. The wait keeps the script going, so frame() is true.
    ASSERT_TRUE(script.frame());
    standin::engine::engine_callscript4(show_move, 0, 0, 0, 0);
    // show_move reads the hero that the main sequence set: functions and main sequence share one
    // set of names.
    EXPECT_EQ(printed, (lines{"move 15"}));
}

// The load check goes by position in the file, and hero is given its value on a line above the
// function, so the script is accepted. Whether the value is there yet can only be seen when the
// function runs.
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
              (lines{"battle.wdl:4: expected a value in \"hero\" (first given one at line "
                     "2), found none yet"}));
    // An error inside a function ends the main sequence as well, although that has not started and
    // still has a wait of 5 frames.
    EXPECT_FALSE(script.frame());
}

// The plug-in may keep a handle for longer than the script it came from, so a handle of a replaced
// script must stay harmless to call.
TEST_F(start_up_script, AFunctionOfAScriptLoadedBeforeDoesNothingOnceAnotherIsLoaded) {
    ASSERT_TRUE(load("function old_action\n  print \"old\"\nend\nwait 1\n"));
    void* old_action = standin::engine::engine_getscript("old_action");
    // This load replaces the first script in the same object, while old_action keeps the handle
    // taken from it.
    ASSERT_TRUE(load("wait 1\n"));
    standin::engine::engine_callscript4(old_action, 0, 0, 0, 0);
    EXPECT_TRUE(printed.empty());
    // The call of the old function has not stopped the new script either: its first frame reaches
    // the wait as usual.
    EXPECT_TRUE(script.frame());
}

// A stop ends the whole script and not just the function: neither the rest of last_frame nor the
// main sequence after its wait of 10 goes on.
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
    // Frame 1 ends at the first wait. In frame 2 the main sequence sets the every-frame function
    // and waits again, then the function runs in that same frame and stops the script. A function
    // that first ran one frame later would make this 3.
    EXPECT_EQ(frames_until_end(), 2);
    EXPECT_EQ(printed, (lines{"before"}));
}

// A wait of 3 in frame 1 resumes in frame 4, so frames 1 to 3 see one printed line.
TEST_F(start_up_script, TheLinesAfterAWaitRunThatManyFramesLater) {
    ASSERT_TRUE(load("print \"frame 1\"\nwait 3\nprint \"frame 4\"\nwait 1\n"));
    for (int frame = 1; frame <= 3; ++frame) {
        EXPECT_TRUE(script.frame()) << "frame " << frame;
        EXPECT_EQ(printed.size(), 1u) << "frame " << frame;
    }
    EXPECT_TRUE(script.frame());
    EXPECT_EQ(printed, (lines{"frame 1", "frame 4"}));
    // Frame 4 ends at the last wait, so there is still a frame 5, in which the sequence finds no
    // line left and ends.
    EXPECT_FALSE(script.frame()) << "the main sequence ends after its last wait";
}

// The step is checked where the plug-in reads it, through the engine's variables, and not through
// the script.
TEST_F(start_up_script, TheTimeStepIsOneTickUntilTheScriptSetsIt) {
    ASSERT_TRUE(load("wait 1\ntime_step 0.25\nwait 1\n"));
    EXPECT_EQ(*engine.vars()->time_step, V(1));
    script.frame();
    // Frame 1 stops at the first wait, so the time_step line below it has not run yet. The next
    // frame runs it, and the new step holds from then on.
    EXPECT_EQ(*engine.vars()->time_step, V(1));
    script.frame();
    EXPECT_EQ(*engine.vars()->time_step, V(0.25));
}

// The kind of a name is known at load, so text(nothing) is accepted there; that the reference is
// null shows only when the print runs.
TEST_F(start_up_script, ANullTextReferenceStopsThePrint) {
    // No weapon has id 5: its file is a null text reference.
    ASSERT_TRUE(load("nothing = call weapon_get_file 5\nprint text(nothing)\nprint \"after\"\n"));
    // The error ends the script in its first frame, which is why the print of "after" leaves no
    // line.
    EXPECT_FALSE(script.frame());
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(reported,
              (lines{"battle.wdl:2: expected text(nothing) to point to characters, found a "
                     "null text reference"}));
}

TEST_F(start_up_script, AResultOfAnExportWithoutOneIsRefusedBeforeAnythingRuns) {
    // stat_register_a has no result: its name would hold whatever the
    // register held, which no print may read as text.
    EXPECT_FALSE(load("nothing = call stat_register_a 1 1 1\nprint text(nothing)\n"));
    EXPECT_EQ(reported,
              (lines{"battle.wdl:1: expected an export with a result after \"nothing =\", "
                     "found stat_register_a, which has none"}));
    EXPECT_EQ(character(1, 1, 1, 1, 1, 1), 0) << "nothing of the refused script ran";
}

// Each argument kind takes its own form on the way to the plug-in: a string goes as a record that
// holds a character pointer, an entity as a record with a level, and a text reference as the bare
// character pointer.
TEST(start_up_script_values, StringsEntitiesAndTextReferencesReachThePlugInUnchanged) {
    // script_probe hands back what it receives: a string's character pointer,
    // an entity's level; and runs a function named by a text reference.
    standin::engine engine;
    ASSERT_TRUE(engine.load_plugin(standin::program_folder() + PROBE_FILE)) << engine.error();
    // Declared after the engine and so destroyed before it: the script still has its engine when
    // it goes.
    captured_script run;
    // The reference in slash_name points at the characters of a literal from an earlier line, so
    // literals must keep their characters after the call that passed them. axe is printed without
    // text() and gives its characters just as text(file) does.
    ASSERT_TRUE(run.script.load("battle.wdl",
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
                                "print text(file) axe level sword_file hero\n",
                                engine));
    EXPECT_FALSE(run.script.frame());
    // Both slash lines come first because probe_run runs the function before it returns, while the
    // main sequence is still inside its call. The function's own call to probe_text is thus nested
    // in another call to the plug-in.
    EXPECT_EQ(run.printed, (lines{"slash at level 2.5 inner", "slash at level 2.5 inner",
                                  "sword.mdl axe.mdl 2.5 sword.mdl entity(0 2.5)"}));
    EXPECT_EQ(engine.runs_of("slash"), 2);
    EXPECT_TRUE(run.reported.empty());
    EXPECT_TRUE(engine.faults().empty());
}

// Covers together what the other tests take one at a time: results passed on from call to call,
// entities as arguments and a script function run from inside an export.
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
    // Without a wait or an every-frame function the whole battle fits in the first frame.
    EXPECT_EQ(frames_until_end(), 1);
    // Each use of the move takes 3 points, so 10 goes to 7, 4 and then 1, and each use runs
    // slash_action once, hence three skill lines. The flag is read right after each attack, as
    // weapon_last_critical speaks of the latest one: 161 is critical and 65 is not.
    EXPECT_EQ(printed, (lines{"slash with skill 12", "slash with skill 12", "slash with skill 12",
                              "sword.mdl 1 161 yes", "65 no"}));
    EXPECT_TRUE(reported.empty());
}

// Keeps the description honest: whoever edits the README's example must keep it loading without
// errors, with the same first and last printed lines.
TEST_F(start_up_script, TheExampleOfTheLanguagesDescriptionRunsAsItSays) {
    // The indented lines after "Example:" in the stand-in's README, up to the
    // next section.
    std::ifstream readme(LANGUAGE_README, std::ios::binary);
    // A missing file stops the test here and prints the path, rather than failing later on an
    // empty script.
    ASSERT_TRUE(readme) << LANGUAGE_README;
    std::string text, line;
    // Headings before "Example:" must not end the search, so the check for "## " counts only once
    // this is set.
    bool in_example = false;
    while (std::getline(readme, line)) {
        if (line.rfind("Example:", 0) == 0) in_example = true;
        if (in_example && line.rfind("## ", 0) == 0) break;
        // Takes indented and blank lines and leaves out the prose between them, including the
        // "Example:" line itself, which is not indented.
        if (!in_example || (!line.empty() && line.rfind("    ", 0) != 0)) continue;
        // Strips just the four spaces that mark a code block, so deeper indentation of the
        // script's own lines stays. A blank line is passed on as it is, since substr(4) on an
        // empty string would throw.
        text += (line.empty() ? line : line.substr(4)) + "\n";
    }
    ASSERT_TRUE(load(text)) << reported.at(0);
    frames_until_end();
    EXPECT_TRUE(reported.empty());
    // front() and back() below need a list that is not empty, so a short list ends the test here.
    ASSERT_GE(printed.size(), 3u);
    EXPECT_EQ(printed.front(), "Aldric has 149 hit points");
    // Searched for anywhere, because its place depends on how many lines the fight prints before
    // it. Hit points may go below 0: a goblin with 41 left that takes 162 ends at -121.
    EXPECT_NE(
        std::find(printed.begin(), printed.end(), "the goblin takes 162 and has -121 HP left"),
        printed.end());
    EXPECT_EQ(printed.back(), "the goblin falls");
}

// A var is a 32-bit integer that counts steps of 1/1024: 2.25 is 2304, and the largest,
// 2147483647, is 2097151.9990234375. Truncation is toward zero on both sides, so -0.1, which is
// -102.4 steps, becomes -102 and not -103.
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
        // A starting value that is none of the expected ones, so a parse that returns true without
        // writing its result is caught.
        standin::var raw = 12345;
        EXPECT_TRUE(standin::parse_var(n.text, &raw)) << n.text;
        EXPECT_EQ(raw, n.raw) << n.text;
    }
    // The first two are one step outside the range: 2097152 would be 2147483648 steps, one more
    // than an int32 holds. The others break the form, such as a point without digits on both sides
    // or eleven digits after it; the last is too large even for 64 bits before scaling.
    for (const char* bad : {"2097152", "-2097152.0009765625", "1.", ".5", "+1", "1e3", "--1", "",
                            "0.00000000001", "99999999999999999999"}) {
        standin::var raw = 12345;
        EXPECT_FALSE(standin::parse_var(bad, &raw)) << bad;
        // Callers may rely on this: a refused text leaves the value they had.
        EXPECT_EQ(raw, 12345) << bad << " leaves the var alone";
    }
}

// Since 1024 is 2 to the 10th, a fraction of a var ends after at most ten decimal digits and can
// be written without rounding: 102 steps are 0.099609375. That is also why parse_var takes ten
// digits after the point.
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
        // Reading the text back must give the same var, so a printed value can be put in a script
        // without loss.
        EXPECT_TRUE(standin::parse_var(n.text, &back) && back == n.raw) << n.text << " reads back";
    }
}

// Goes through the statements and expressions one mistake at a time. Since the whole error list is
// compared, each case also shows that its mistake brings no further errors, except where two are
// listed.
TEST_F(refused_script, ABadScriptIsRefusedWithItsErrorBeforeAnythingRuns) {
    const std::string statement_list =
        "a statement (string, entity, call, NAME = ..., function, end, if, else, while, "
        "every_frame, time_step, wait, print or stop)";
    // The range it states is the range it accepts: 2097152 is refused and
    // 2097151.9990234375 read (script_numbers below).
    const std::string number_form =
        "a number such as 12, -3 or 2.5 (at most 10 digits after the point, from -2097152 to "
        "2097151.9990234375)";
    const std::string head = "call stat_register_a 1 1 1\nhero = call stat_register_b 1 1 1\n";
    expect_refused(
        head,
        {
            {"unknown statement", "jump 3", {"3: expected " + statement_list + ", found \"jump\""}},
            {"statement starting with a symbol",
             "= 3",
             {"3: expected " + statement_list + ", found \"=\""}},
            {"unclosed string",
             "print \"hello",
             {"3: expected a closing \" for the string, found end of line"}},
            {"malformed number",
             "call stat_maxhp hero 1.2.3",
             {"3: expected " + number_form + ", found \"1.2.3\""}},
            {"number beyond a var",
             "call stat_maxhp hero 2097152",
             {"3: expected " + number_form + ", found \"2097152\""}},
            {"too many digits after the point",
             "time_step 0.00000000001",
             {"3: expected " + number_form + ", found \"0.00000000001\""}},
            {"stray character",
             "call stat_maxhp a-b",
             {"3: expected a name, a number or a string, found \"a-b\""}},
            {"name without a value",
             "hp = call stat_maxhp foe 5",
             {"3: expected a name given a value on a line above, found \"foe\""}},
            {"name used above its first value",
             "print hp\nhp = call stat_maxhp hero 5",
             {"3: expected a name given a value on a line above, found \"hp\""}},
            {"call result used as its own first argument",
             "x = call stat_move x",
             {"3: expected a name given a value on a line above, found \"x\""}},
            {"string name given twice",
             "string s = \"a\"\nstring s = \"b\"",
             {"4: expected a new name, found \"s\", already the string of line 3"}},
            {"entity named like a call result",
             "entity hero = 0 1",
             {"3: expected a new name, found \"hero\", already the number of line 2"}},
            {"call result into a string's name",
             "string s = \"a\"\ns = call stat_move hero",
             {"4: expected a name for a number, found \"s\", already the string of line 3"}},
            {"string without =", "string s \"a\"", {"3: expected \"=\", found the string \"a\""}},
            {"string without quotes",
             "string s = a",
             {"3: expected the string's text in double quotes, found \"a\""}},
            {"statement word as a name",
             "string wait = \"a\"",
             {"3: expected a name for the string, found \"wait\""}},
            {"entity with a string as its id",
             "entity e = \"a\" 1",
             {"3: expected the character id, a number; found the string \"a\""}},
            {"entity with a string name as its level",
             "string s = \"a\"\nentity e = hero s",
             {"4: expected the level, a number; found the string s"}},
            {"entity without a level",
             "entity e = hero",
             {"3: expected the level, a number; found end of line"}},
            {"entity with too much",
             "entity e = hero 1 2",
             {"3: expected end of line, found \"2\""}},
            {"call without an export",
             "call",
             {"3: expected the name of a plug-in export, found end of line"}},
            {"five arguments",
             "call stat_maxhp 1 2 3 4 5",
             {"3: expected end of line after stat_maxhp's 2 arguments; found the number 3"}},
            {"argument that is a symbol",
             "call stat_maxhp hero (",
             {"3: expected stat_maxhp's argument 2, the level, a number; found \"(\""}},
            {"assignment without call",
             "hp = stat_maxhp hero 5",
             {"3: expected call after \"hp =\", found \"stat_maxhp\""}},
            {"exports brannock does not declare, each on its line",
             "function f\n  call stat_none_yet\nend\ncall stat_nothing",
             {"4: expected the name of one of brannock's exports, found stat_none_yet",
              "6: expected the name of one of brannock's exports, found stat_nothing"}},
            {"the engine's entry",
             "call A6_DLLAPI 0",
             {"3: expected an export a script may call, found A6_DLLAPI, which the engine calls "
              "itself"}},
            {"wait inside a function",
             "function f\n  wait 1\nend",
             {"4: expected no wait inside function f (a script function runs to its end when "
              "called), found wait"}},
            {"wait inside a loop of a function",
             "function f\n  while 1\n    wait 1\n  end\nend",
             {"5: expected no wait inside function f (a script function runs to its end when "
              "called), found wait"}},
            {"wait of no frames",
             "wait 0",
             {"3: expected a whole number of frames, at least 1, found \"0\""}},
            {"wait of part of a frame",
             "wait 1.5",
             {"3: expected a whole number of frames, at least 1, found \"1.5\""}},
            {"wait for a name",
             "wait hero",
             {"3: expected a whole number of frames, at least 1, found \"hero\""}},
            {"time step of zero", "time_step 0", {"3: expected a time step above 0, found \"0\""}},
            {"negative time step",
             "time_step -1",
             {"3: expected a time step above 0, found \"-1\""}},
            {"function inside a function",
             "function f\nfunction g\nend",
             {"4: expected the end of function f before a new function, found function g"}},
            {"function inside an if",
             "if hero\nfunction g\nend",
             {"4: expected the end of the if of line 3 before a new function, found function g"}},
            {"function without an end",
             "function f\n  print \"x\"",
             {"3: expected an end for function f, found the end of the file"}},
            {"end without a function",
             "end",
             {"3: expected a function, if or while open before this end, found none"}},
            {"function defined twice",
             "function f\nend\nfunction f\nend",
             {"5: expected a new function name, found f, already the function of line 3"}},
            {"function without a name (and without an end)",
             "function",
             {"3: expected the name of the function, found end of line",
              "3: expected an end for the function of line 3, found the end of the file"}},
            {"every frame of an unknown function",
             "every_frame tick",
             {"3: expected the name of a function of this script, found \"tick\""}},
            {"stop with more", "stop now", {"3: expected end of line, found \"now\""}},
            {"end with more", "function f\nend f", {"4: expected end of line, found \"f\""}},
            {"text of a string",
             "string s = \"a\"\nprint text(s)",
             {"4: expected a text reference in text(); found the string s"}},
            {"text without parentheses", "print text hero", {"3: expected \"(\", found \"hero\""}},
            {"yes_no of an entity",
             "entity e = 0 1\nprint yes_no(e)",
             {"4: expected a number in yes_no(); found the entity e"}},
            {"text unclosed",
             "file = call weapon_get_file hero\nprint text(file",
             {"4: expected \")\", found end of line"}},
            {"if without an end",
             "if hero > 0\n  print \"x\"",
             {"3: expected an end for the if of line 3, found the end of the file"}},
            {"else without an if",
             "while hero\nelse\nend",
             {"4: expected an if open before this else, found the while of line 3"}},
            {"else twice",
             "if hero\nelse\nelse\nend",
             {"5: expected an if open before this else, found the else of line 4"}},
            {"while without a test",
             "while\nend",
             {"3: expected a number or a number's name; found end of line"}},
            {"a second operator",
             "x = hero + 1 + 2",
             {"3: expected end of line (a line holds one operator at most), found \"+\""}},
            {"no operator between values",
             "x = hero 1",
             {"3: expected an operator (+ - * / < <= > >= == !=) or end of line, found \"1\""}},
            {"a lone !",
             "if hero ! 1\nend",
             {"3: expected a name, a number or a string, found \"!\""}},
            {"a minus run into its value",
             "x = hero -1",
             {"3: expected an operator (+ - * / < <= > >= == !=) or end of line, found \"-1\""}},
            {"arithmetic on a string",
             "string s = \"a\"\nx = s * 2",
             {"4: expected a number or a number's name; found the string s"}},
        });
}

// A var has no kind of its own, so a plug-in that got a character id where it expects an entity
// would take the number for a pointer. The kinds are therefore compared at load, and the errors
// name the argument's position, role and kind.
TEST_F(refused_script, AnArgumentOfTheWrongKindNeverReachesThePlugIn) {
    // goblin (a number, the character id) and goblin_body (the entity) side
    // by side, as a battle script has them.
    const std::string head =
        "call stat_register_a 1 1 1\n"
        "goblin = call stat_register_b 1 1 1\n"
        "entity goblin_body = goblin 3\n"
        "entity hero_body = goblin 5\n"
        "sword = call weapon_register \"sword.mdl\" 10\n"
        "file = call weapon_get_file sword\n"
        "slash = call move_register \"Slash\" \"slash_action\" 3 0\n"
        "hp = call stat_maxhp goblin 3\n";
    expect_refused(
        head,
        {
            {"a character id where the defender goes",
             "damage = call weapon_damage goblin hero_body slash sword",
             {"9: expected weapon_damage's argument 1, the defender, an entity; found the number "
              "goblin"}},
            {"a number where a file name goes",
             "call weapon_register 5 10",
             {"9: expected weapon_register's argument 1, the file, a string; found the number 5"}},
            {"a number where an effect's name goes",
             "call move_set_effect slash 3",
             {"9: expected move_set_effect's argument 2, the effect, a string; found the number "
              "3"}},
            {"a text reference where a string goes",
             "call weapon_register file 3",
             {"9: expected weapon_register's argument 1, the file, a string; found the text "
              "reference file"}},
            {"an entity where a character id goes",
             "call stat_maxhp hero_body 5",
             {"9: expected stat_maxhp's argument 1, the character, a number; found the entity "
              "hero_body"}},
            {"a string where the points go",
             "call move_use \"10\" slash",
             {"9: expected move_use's argument 1, the points, a number; found the string \"10\""}},
            {"text of a number",
             "print text(hp)",
             {"9: expected a text reference in text(); found the number hp"}},
            {"a missing third base stat",
             "call stat_register_a 8 9",
             {"9: expected stat_register_a's argument 3, the base3, a number; found end of line"}},
            {"a missing level",
             "hp = call stat_maxhp goblin",
             {"9: expected stat_maxhp's argument 2, the level, a number; found end of line"}},
            {"a missing weapon",
             "damage = call weapon_damage goblin_body hero_body slash",
             {"9: expected weapon_damage's argument 4, the weapon, a number; found end of line"}},
            {"one argument too many",
             "call stat_register_a 1 2 3 4",
             {"9: expected end of line after stat_register_a's 3 arguments; found the number 4"}},
            {"an argument to an export that takes none",
             "call popnum_handle hp",
             {"9: expected end of line after popnum_handle's 0 arguments; found the number hp"}},
            {"a number into a text reference's name",
             "file = 3",
             {"9: expected a name for a number, found \"file\", already the text reference of "
              "line 6"}},
            {"a text reference into a number's name",
             "hp = call weapon_get_file sword",
             {"9: expected a name for a text reference, found \"hp\", already the number of line "
              "8"}},
            {"arithmetic on a text reference",
             "hp = hp + file",
             {"9: expected a number or a number's name after +; found the text "
              "reference file"}},
            {"a test of an entity",
             "if hero_body > 0\nend",
             {"9: expected a number or a number's name; found the entity hero_body"}},
        },
        "function slash_action\nend\n");
    // The refusals left no fault behind: no wrong argument was passed on and then caught inside
    // the plug-in.
    EXPECT_TRUE(engine.faults().empty());
}

// One pass should show the writer each mistake once, so a refused line still has its effect on the
// checks of later lines.
TEST_F(refused_script, EveryErrorOfAScriptIsReportedInOnePassWithoutKnockOnErrors) {
    // A refused line still gives its name (here hp and total): their later
    // uses add no errors of their own, nor does the end of a bad if.
    EXPECT_FALSE(
        load("hero = call stat_register_b 1 1 1\n"
             "hp = call stat_maxhp foe 5\n"
             "total = hp + \"x\"\n"
             "print hp total\n"
             "if hp > “0”\n"
             "  print \"low\"\n"
             "end\n"
             "call stat_regster_b 1 1 1\n"
             "prnt hp\n"
             "print heor\n"
             "every_frame tik\n"
             "function tick\n"
             "end\n"));
    EXPECT_EQ(
        reported,
        (lines{
            "battle.wdl:2: expected a name given a value on a line above, found \"foe\"",
            "battle.wdl:3: expected a number or a number's name after +; found the "
            "string \"x\"",
            "battle.wdl:5: expected a name, a number or a string, found \"U+201C0U+201D\" (a "
            "string takes straight double quotes)",
            "battle.wdl:8: expected the name of one of brannock's exports, found stat_regster_b "
            "(did you mean stat_register_b?)",
            "battle.wdl:9: expected " +
                std::string("a statement (string, entity, call, NAME = ..., function, end, if, "
                            "else, while, every_frame, time_step, wait, print or stop)") +
                ", found \"prnt\" (did you mean print?)",
            "battle.wdl:10: expected a name given a value on a line above, found \"heor\" (did "
            "you mean hero?)",
            "battle.wdl:11: expected the name of a function of this script, found \"tik\" (did "
            "you mean tick?)",
        }));
}

// Caps the list so that one mistake repeated through a long script does not flood the output; the
// count of the rest is still told.
TEST_F(refused_script, ReportsTheFirstTwentyErrorsThenHowManyMore) {
    std::string text;
    for (int i = 0; i < 25; ++i) text += "jump\n";
    EXPECT_FALSE(load(text));
    // Twenty-five bad lines give twenty errors and one closing line that counts the other 5.
    ASSERT_EQ(reported.size(), 21u);
    EXPECT_EQ(reported[0].substr(0, 25), "battle.wdl:1: expected a ");
    EXPECT_EQ(reported[19].substr(0, 26), "battle.wdl:20: expected a ");
    EXPECT_EQ(reported[20], "battle.wdl: and 5 more errors after these 20");

    reported.clear();
    // Each "jump" line is 5 characters with its line end, so 100 characters are exactly twenty
    // lines. That is the edge where a wrong comparison would add "and 0 more errors".
    EXPECT_FALSE(load(text.substr(0, 20 * 5)));
    EXPECT_EQ(reported.size(), 20u) << "twenty errors are all shown, with no line about more";
}

// A script saved by an editor that writes a byte-order mark must load, but the mark is skipped
// only at the very start. Text in quotes is printed byte for byte, while errors spell out what may
// not be readable on the reader's screen.
TEST_F(start_up_script, AcceptsAByteOrderMarkAndShowsOtherCharactersAsCodePoints) {
    ASSERT_TRUE(load("\xef\xbb\xbfprint \"Ærø\"\n")) << reported.at(0);
    EXPECT_FALSE(script.frame());
    EXPECT_EQ(printed, (lines{"Ærø"})) << "a string keeps its bytes";

    const struct {
        const char* what;
        const char* text;
        const char* error;
    } cases[] = {
        {"a byte-order mark that is not at the start", "print 1\n\xef\xbb\xbfprint 2\n",
         "battle.wdl:2: expected a name, a number or a string, found \"U+FEFFprint\""},
        {"curly quotes",
         "print \xe2\x80\x9c"
         "Aldric\xe2\x80\x9d\n",
         "battle.wdl:1: expected a name, a number or a string, found \"U+201CAldricU+201D\" (a "
         "string takes straight double quotes)"},
        {"a letter beyond ASCII in a string where a number goes", "x = \"Ærø\"\n",
         "battle.wdl:1: expected a number or a number's name; found the string "
         "\"U+00C6rU+00F8\""},
        {"a character beyond the basic plane", "\xf0\x9f\x97\xa1 = 1\n",
         "battle.wdl:1: expected a name, a number or a string, found \"U+1F5E1\""},
        {"a curly quote of Windows-1252, no UTF-8", "print \x93hi\x94\n",
         "battle.wdl:1: expected a name, a number or a string, found \"\\x93hi\\x94\" (a string "
         "takes straight double quotes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case because the fixture's list keeps what earlier loads reported, and
        // the comparison below is with a single error.
        reported.clear();
        EXPECT_FALSE(load(c.text));
        EXPECT_EQ(reported, lines{c.error});
    }
}

// A far-fetched suggestion would mislead more than none, so the number of edits allowed grows with
// the word's length, and an empty string means no suggestion.
TEST(script_suggestions, NameTheClosestCandidateOnlyWhenItIsClose) {
    // The order matters for ties: stat_register_c is one edit away from both stat_register_a and
    // stat_register_b, and the first in the list wins.
    const std::vector<std::string> exports = {"stat_register_a", "stat_register_b", "stat_move",
                                              "move_use"};
    const struct {
        const char* word;
        const char* suggestion;
    } cases[] = {
        {"stat_register_c", "stat_register_a"},  // a tie: the first declared
        {"stat_regster_b", "stat_register_b"},
        {"stat_mvoe", "stat_move"},  // two letters swapped: two edits of nine
        {"move_uses", "move_use"},
        {"stat_move", ""},     // the word itself is no suggestion
        {"stat_nothing", ""},  // too far from all
        {"mv", ""},            // a short word allows one edit only
    };
    for (const auto& c : cases)
        EXPECT_EQ(standin::closest(c.word, exports), c.suggestion) << c.word;
}

// The declarations tell the script checker each export's arguments and result, so a misread line
// here would let a wrong call through to the plug-in or refuse a good one.
TEST(script_declarations, AreReadFromTheirFileAndAMalformedOneIsRefused) {
    standin::export_declarations read;
    std::vector<std::string> errors;
    // The comment line and the blank one count as no export, and the text after # on the move_use
    // line is dropped. The A6_DLLAPI line is kept like the others, though a script may not call
    // it.
    ASSERT_TRUE(standin::parse_declarations("probe.exports",
                                            "# a comment\n"
                                            "\n"
                                            "A6_DLLAPI vars:block -> number\n"
                                            "move_use number:points number:move -> number  # why\n"
                                            "log_open\n",
                                            &read, &errors));
    // Taken from the file's name without its ending; script errors use such a name, as in "one of
    // brannock's exports".
    EXPECT_EQ(read.plugin, "probe");
    ASSERT_EQ(read.exports.size(), 3u);
    // Points into what was read, so it is used only before the cases below parse into the same
    // object again.
    const standin::export_declaration* use = read.find("move_use");
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->arguments.size(), 2u);
    EXPECT_EQ(use->arguments[1].role, "move");
    EXPECT_TRUE(use->has_result);
    // A line without an arrow declares an export without a result, which is what lets a script be
    // refused when it assigns such a call to a name.
    EXPECT_FALSE(read.find("log_open")->has_result);

    const struct {
        const char* what;
        const char* text;
        const char* error;
    } cases[] = {
        {"a kind unknown", "weapon_register str:file",
         "x.exports:1: expected an argument as KIND:ROLE (KIND one of number, string, entity, "
         "text, function, vars), found \"str:file\""},
        {"a role missing", "weapon_register string",
         "x.exports:1: expected an argument as KIND:ROLE (KIND one of number, string, entity, "
         "text, function, vars), found \"string\""},
        {"an arrow without a kind", "stat_move number:character ->",
         "x.exports:1: expected the kind of stat_move's result after -> (number, string, entity "
         "or text), found end of line"},
        {"more after the result", "stat_move number:character -> number number",
         "x.exports:1: expected end of line after stat_move's result, found \"number\""},
        {"five arguments", "f number:a number:b number:c number:d number:e",
         "x.exports:1: expected at most 4 arguments for f, found 5"},
        {"a name given twice", "f\nf",
         "x.exports:2: expected a new export, found f, already "
         "declared at line 1"},
        {"a name given twice, on lines that end in a lone CR", "# the first\rf\rf",
         "x.exports:3: expected a new export, found f, already declared at line 2"},
        {"a name that is none", "2f", "x.exports:1: expected the name of an export, found \"2f\""},
    };
    for (const auto& c : cases) {
        errors.clear();
        EXPECT_FALSE(standin::parse_declarations("x.exports", c.text, &read, &errors)) << c.what;
        EXPECT_EQ(errors, lines{c.error}) << c.what;
    }
    // The declarations lie beside the library, and only the ending is changed.
    EXPECT_EQ(standin::declarations_path("game/brannock.dll"), "game/brannock.exports");
#if !defined(_WIN32)
    // The lib prefix of shared libraries is dropped here, so one brannock.exports serves each
    // platform.
    EXPECT_EQ(standin::declarations_path("/game/libbrannock.so"), "/game/brannock.exports");
#endif
}

// Declarations and library can drift apart. Calling an export that is only declared would mean
// calling a null address, so the load compares the two.
TEST_F(start_up_script, AnExportDeclaredButMissingFromTheLibraryIsRefused) {
    standin::export_declarations declarations;
    std::vector<std::string> errors;
    // Parsed from text and passed to load() directly, so the mismatch needs no changed file beside
    // the real library.
    ASSERT_TRUE(standin::parse_declarations("brannock.exports",
                                            "stat_move number:character -> number\nstat_extra\n",
                                            &declarations, &errors));
    EXPECT_FALSE(
        script.load("battle.wdl", "call stat_extra\nx = call stat_move 0\n", engine, declarations));
    EXPECT_EQ(reported,
              (lines{"battle.wdl:1: expected " + std::string(standin::plugin_file_name()) +
                     " to export stat_extra as brannock.exports declares, found no such export"}));
}

// The results must match the plug-in's own numbers, so the arithmetic is done on whole steps of
// 1/1024 and not in floating point. For 2.5 * 2.5 that is 2560 * 2560 / 1024 = 6400 steps, or
// 6.25.
TEST_F(start_up_script, ComputesWithWholeVarsInTheEnginesFixedPoint) {
    // 1024 * 2047.9990234375 fits in a var although the raw product, 1048576 * 2097151, is far
    // beyond 32 bits before it is divided by 1024; the middle step needs a wider type. Comparisons
    // give the numbers 1 and 0, so they can be stored and printed like other results.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"7 + 2.5", "9.5"},
        {"1 - 3", "-2"},
        {"2097151 + 0.9990234375", "2097151.9990234375"},  // the largest var
        {"-2097151 - 1", "-2097152"},                      // the smallest
        {"2.5 * 2.5", "6.25"},
        {"-3 * 0.5", "-1.5"},
        {"0.0009765625 * 0.5", "0"},   // half a step: truncated
        {"-0.0009765625 * 0.5", "0"},  // toward zero, not down to -0.0009765625
        {"1024 * 2047.9990234375", "2097151"},
        {"-2097152 * 1", "-2097152"},
        {"7 / 2", "3.5"},
        {"1 / 3", "0.3330078125"},  // 341.33 steps: 341
        {"-1 / 3", "-0.3330078125"},
        {"1 / -3", "-0.3330078125"},
        {"0.0009765625 / 1024", "0"},
        {"2097151 / 1", "2097151"},
        {"3 < 4", "1"},
        {"4 < 4", "0"},
        {"4 <= 4", "1"},
        {"-1 > -2", "1"},
        {"2 >= 3", "0"},
        {"0.5 == 0.5", "1"},
        {"0.1 == 0.099609375", "1"},  // both 102/1024
        {"1 != 1", "0"},
        {"-0.5 != 0.5", "1"},
        {"12", "12"},
        {"2*3", "6"},  // operators other than - need no spaces
        {"7>=6", "1"},
        {"5 - -1", "6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        printed.clear();
        reported.clear();
        // The printed text is compared, so this also depends on format_var being exact: 1 / 3 is
        // 341 steps and prints as 0.3330078125.
        ASSERT_TRUE(load(std::string("x = ") + c.expression + "\nprint x\n")) << reported.at(0);
        EXPECT_FALSE(script.frame());
        EXPECT_EQ(printed, lines{c.value});
        EXPECT_TRUE(reported.empty());
    }

    const std::string range =
        "expected a result within a var's range (-2097152 to 2097151.9990234375), found ";
    // Most are just past an edge: 2097151 + 1 is one step more than the largest var, and -2097152
    // / -1 leaves the range because the positive side is one step shorter. Division by 0 has an
    // error of its own, as it has no result to compare with the range.
    const struct {
        const char* expression;
        std::string error;
    } failures[] = {
        {"2097151 + 1", range + "2097151 + 1"},
        {"-2097152 - 0.0009765625", range + "-2097152 - 0.0009765625"},
        {"2048 * 1024", range + "2048 * 1024"},
        {"2000000 / 0.5", range + "2000000 / 0.5"},
        {"-2097152 / -1", range + "-2097152 / -1"},
        {"1 / 0", "expected a divisor other than 0, found 1 / 0"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.expression);
        printed.clear();
        reported.clear();
        // Even with two literals the result is worked out only when the line runs, so the script
        // loads. The y = 5 in front puts the failing line at 2, which shows that the error carries
        // the line that ran.
        ASSERT_TRUE(load(std::string("y = 5\nx = ") + f.expression + "\nprint \"after\" x\n"));
        EXPECT_FALSE(script.frame()) << "the error ends the script";
        EXPECT_TRUE(printed.empty());
        EXPECT_EQ(reported, lines{"battle.wdl:2: " + f.error});
    }
}

// Nested blocks with and without else, where each end must close the innermost open block; a wrong
// match would change which lines are printed.
TEST_F(start_up_script, BranchesAndLoopsOverNamesOfTheSameScript) {
    ASSERT_TRUE(
        load("i = 0\n"
             "total = 0\n"
             "while i < 5\n"
             "  i = i + 1\n"
             "  if i <= 2\n"
             "    print i \"small\"\n"
             "  else\n"
             "    if i == 5\n"
             "      print i \"the last\"\n"
             "    else\n"
             "      print i \"big\"\n"
             "    end\n"
             "  end\n"
             "  if i != 3\n"
             "    total = total + i\n"
             "  end\n"
             "end\n"
             "print \"total without 3\" total\n"
             "if total\n"
             "  print \"a value other than 0 is true\"\n"
             "end\n"
             "if 0\n"
             "else\n"
             "  print \"0 is false\"\n"
             "end\n"
             "while 0\n"
             "  print \"never\"\n"
             "end\n"))
        << reported.at(0);
    EXPECT_FALSE(script.frame());
    // The sum skips i = 3, so it is 1 + 2 + 4 + 5 = 12. The 5 takes the inner if while 3 and 4
    // take its else. "if 0" has no lines before its else, and "while 0" does not run its body
    // once.
    EXPECT_EQ(printed, (lines{"1 small", "2 small", "3 big", "4 big", "5 the last",
                              "total without 3 12", "a value other than 0 is true", "0 is false"}));
    EXPECT_TRUE(reported.empty());
}

// The place to resume is inside an open while, so the wait has to keep the loop as well as the
// line.
TEST_F(start_up_script, AWaitInsideALoopKeepsItsPlaceAcrossFrames) {
    ASSERT_TRUE(
        load("turn = 1\n"
             "while turn <= 3\n"
             "  print \"turn\" turn\n"
             "  turn = turn + 1\n"
             "  wait 2\n"
             "end\n"
             "print \"done\"\n"))
        << reported.at(0);
    // Turns 1, 2 and 3 print in frames 1, 3 and 5, as each wait takes 2 frames. The last wait ends
    // in frame 7, where turn is 4, the loop is left and "done" ends the script.
    EXPECT_EQ(frames_until_end(), 7);
    EXPECT_EQ(printed, (lines{"turn 1", "turn 2", "turn 3", "done"}));
}

// Without a limit a loop that does not end would hang the engine, since a frame returns only at a
// wait or at the end of the script.
TEST_F(start_up_script, AWhileThatRunsPastAMillionRoundsInOneFrameIsStopped) {
    // A million rounds in one frame are allowed, one more is not.
    ASSERT_TRUE(load("i = 0\nwhile i < 1000000\n  i = i + 1\nend\nprint i\n"));
    EXPECT_FALSE(script.frame());
    EXPECT_EQ(printed, (lines{"1000000"}));
    EXPECT_TRUE(reported.empty());

    printed.clear();
    // After a million rounds i is 1000000 and the test is still true, so one more round would
    // start; that is the one refused. The rounds of the first script do not count toward this one.
    ASSERT_TRUE(load("i = 0\nwhile i < 1000001\n  i = i + 1\nend\nprint i\n"));
    EXPECT_FALSE(script.frame()) << "the frame loop ends";
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(reported, (lines{"battle.wdl:2: expected while loops to run at most 1000000 rounds "
                               "in one frame, found more (a wait in the loop spreads it over "
                               "frames)"}));
}

// Such a chain would otherwise use up the machine's stack, which cannot be caught and reported.
// Because the calls pass through the plug-in, the depth has to be counted where the engine enters
// a script function.
TEST_F(start_up_script, AMoveWhoseActionUsesItselfStopsSixtyFourDeep) {
    // Each level goes through the plug-in: move_use runs the move's action,
    // which uses the move again.
    ASSERT_TRUE(
        load("slash = call move_register \"Slash\" \"slash_action\" 0 0\n"
             "depth = 0\n"
             "function slash_action\n"
             "  depth = depth + 1\n"
             "  left = call move_use 0 slash\n"
             "end\n"
             "left = call move_use 0 slash\n"
             "print \"never\"\n"))
        << reported.at(0);
    EXPECT_FALSE(script.frame()) << "the frame loop ends cleanly";
    EXPECT_EQ(reported, (lines{"battle.wdl:5: expected script functions nested at most 64 deep, "
                               "found a deeper chain: slash_action, slash_action, slash_action, "
                               "..."}));
    // The error holds through all 64 open calls as they return: the main sequence does not go on
    // to its last print.
    EXPECT_TRUE(printed.empty());
    // The engine counts a run when it is asked for one, so 64 functions that ran their lines and
    // the refused one make 65.
    EXPECT_EQ(engine.runs_of("slash_action"), 65) << "the 65th run is refused at once";
    EXPECT_FALSE(script.frame());
}

// The limit is on the whole chain, not on one function's own repeats; here neither function calls
// itself directly.
TEST_F(start_up_script, TwoMovesThatUseEachOtherNameTheirChain) {
    ASSERT_TRUE(
        load("a = call move_register \"A\" \"a_action\" 0 0\n"
             "b = call move_register \"B\" \"b_action\" 0 0\n"
             "function a_action\n"
             "  left = call move_use 0 b\n"
             "end\n"
             "function b_action\n"
             "  left = call move_use 0 a\n"
             "end\n"
             "left = call move_use 0 a\n"))
        << reported.at(0);
    EXPECT_FALSE(script.frame());
    EXPECT_EQ(reported, (lines{"battle.wdl:7: expected script functions nested at most 64 deep, "
                               "found a deeper chain: a_action, b_action, a_action, ..."}));
}

// A string and a text reference both stand for text, but a string is passed as a pointer to a
// record and a text reference as a pointer to characters. probe_run takes characters, so a record
// passed to it would be read as a name.
TEST(start_up_script_values, ATextReferenceAloneGoesWhereOneIsDeclared) {
    standin::engine engine;
    ASSERT_TRUE(engine.load_plugin(standin::program_folder() + PROBE_FILE)) << engine.error();
    captured_script run;
    EXPECT_FALSE(run.script.load("battle.wdl",
                                 "string s = \"slash\"\n"
                                 "call probe_run s\n"
                                 "call probe_run \"slash\"\n"
                                 "level = call probe_level s\n",
                                 engine));
    // The argument's role, such as function_name, comes from the probe's declarations, so these
    // texts change when a role there is renamed.
    EXPECT_EQ(run.reported,
              (lines{"battle.wdl:2: expected probe_run's argument 1, the function_name, a text "
                     "reference; found the string s",
                     "battle.wdl:3: expected probe_run's argument 1, the function_name, a text "
                     "reference; found the string \"slash\"",
                     "battle.wdl:4: expected probe_level's argument 1, the entity, an entity; "
                     "found the string s"}));
}

}  // namespace
}  // namespace tarnvale_test
