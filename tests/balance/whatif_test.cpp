// tarnvale-balance's what-ifs through the built program: a --set gives what
// the same number written in the roster gives; each row of a sweep is the
// run of that value; goals find the values that meet them, exactly, and
// the closest when none does; diff lists exactly what a change touches;
// and each number a designer cannot mean has its warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/markup_text.h"
#include "compute/fight/fight.h"
#include "compute/goal.h"
#include "compute/odds.h"
#include "expect_golden.h"
#include "generated_roster.h"
#include "read/goal_text.h"
#include "show/number_text.h"
#include "support/child_process.h"
#include "support/golden_difference.h"
#include "support/scratch_folder.h"

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tarnvale_balance::cpp_rational;

// Runs the built balance program as a child process on small rosters and checks its output,
// standard error and exit status. The fixture lays out a fresh folder holding roster.toml before a
// test; the test writes edited copies beside it with put, starts the program through run and reads
// its JSON through document. Many expected numbers come from a second run of the same program (an
// edited file, a --set, a narrower sweep), so both sides follow the game's formulas together.
// Chances and means are compared as exact fractions through fraction. The goal grammar is the
// exception: its test calls read_goal in the test's own process.
std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The roster with the first from after anchor replaced by to.
std::string edited(std::string text, const std::string& anchor, const std::string& from,
                   const std::string& to) {
    // The search for from begins where anchor begins, so name = "troll" as the anchor passes over
    // the same key in earlier entries. It does not stop at the end of the entry: when the entry
    // lacks the key, the next entry that has it is edited instead. An empty anchor is found at 0
    // and searches the whole text. A missing anchor gives npos, from which nothing is found, so
    // the check below reports it too.
    const std::size_t at = text.find(from, text.find(anchor));
    EXPECT_NE(at, std::string::npos) << anchor << ": " << from;
    // EXPECT_NE marks the failure but does not leave the function, and replace throws
    // std::out_of_range when given npos. Skipping it hands back the text unedited, and the test
    // goes on, already failed, with the anchor and the text looked for in its message.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The program's JSON carries exact values as strings such as "1/3", which cpp_rational reads
// without rounding. An entry that is a JSON number or null instead of a string makes get throw,
// which ends the test.
cpp_rational fraction(const json& text) {
    return cpp_rational(text.get<std::string>());
}

// The tests share one folder name, so what one leaves behind must not reach the next: SetUp
// empties the folder and writes the roster anew, and a test may overwrite or add files freely. The
// names a test passes to the program are bare ones, resolved in this folder.
class whatif_program : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = scratch_folder() / "whatif_run";
        // A failed test keeps its folder, so an earlier run's files can still lie here; without
        // this a stale edited.toml or sweep.html could stand in for one the program did not write.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The text is kept as well as written to disk: tests build their variants from roster_
        // with edited, which leaves the roster.toml of the folder as the unchanged side of a
        // comparison.
        roster_ = read_file(program_folder() + "balance_data/whatif_roster.toml");
        put("roster.toml", roster_);
    }
    void TearDown() override {
        // The files of a failed test stay for inspection: the rosters it wrote, and any report the
        // program made, can then be run again by hand.
        if (!HasFailure()) fs::remove_all(folder_);
    }
    // Gives a file to the program under the same bare name a test then passes on the command line.
    // A second put of the same name replaces the first, which the loops over cases rely on.
    void put(const std::string& name, const std::string& text) {
        write_file((folder_ / name).string(), text);
    }
    // Takes the words by value because it rewrites them: each goes through command_word, and then
    // BALANCE_FILE is put in front as the program's own name, so that one word is not passed
    // through command_word. The exit status is not checked here; tests of refusals call this
    // directly, tests that need success usually go through document.
    finished_program run(std::vector<std::string> words) {
        for (std::string& word : words) word = command_word(word);
        words.insert(words.begin(), BALANCE_FILE);
        finished_program p =
            run_program(program_folder() + BALANCE_FILE, words, folder_.string(), "");
        // Carriage returns are dropped from standard error alone, so messages can be compared with
        // strings that end in a plain newline on a platform that writes both characters. The
        // output is handed on as it was captured.
        p.error = without_cr(p.error);
        return p;
    }
    // A run's JSON document, which must succeed.
    json document(const std::vector<std::string>& words) {
        // Standard error is shown if the run fails but is not itself checked, so a run that
        // succeeds with a warning passes here. Tests that care about warnings compare p.error
        // themselves.
        const finished_program p = run(words);
        EXPECT_EQ(p.exit_code, 0) << p.error;
        // With exceptions off, output that is not JSON gives a discarded value instead of a throw.
        // The failed exit status above is thus recorded first, next to the program's own message.
        return json::parse(p.output, nullptr, false);
    }
    fs::path folder_;
    std::string roster_;
};

// --- --set ------------------------------------------------------------------------

TEST_F(whatif_program, SetGivesWhatTheSameNumberWrittenInTheRosterGives) {
    // Each case pairs a --set word with the edit of the roster that should mean the same. The
    // anchor picks the entry and from is the text in it to replace, so a key the file leaves out
    // is added by repeating a line that is there: Stomp's mastery line is replaced by itself
    // followed by cost = 3.
    struct {
        std::string set;
        const char *anchor, *from, *to;
        // Left empty where a case does not give it, so a change whose number is stored whole must
        // leave standard error empty. The knight's base1 = 1.9 is the case that expects text.
        std::string warning{};  // standard error of the run with --set
    } const cases[] = {
        {"character.troll.endurance=20", "name = \"troll\"", "endurance = 18", "endurance = 20"},
        {"character.troll.level=8.5", "name = \"troll\"", "level = 16", "level = 8.5"},
        // At the exponent limit of every decimal the tool reads.
        {"character.troll.level=1e-400", "name = \"troll\"", "level = 16", "level = 1e-400"},
        {"weapon.\"troll club\".magnitude=8", "name = \"troll club\"", "magnitude = 7",
         "magnitude = 8"},
        {"move.Slash.mastery=[85,120]", "name = \"Slash\"", "[80, 120]", "[85,120]"},
        {"move.Slash.mastery.max=150", "name = \"Slash\"", "[80, 120]", "[80, 150]"},
        {"move.Firebolt.cost=5", "name = \"Firebolt\"", "cost = 15", "cost = 5"},
        {"move.Jab.type=\"ether\"", "name = \"Jab\"", "\"skill\"", "\"ether\""},
        {"move.Stomp.cost=3", "name = \"Stomp\"", "mastery = [100, 100]",
         "mastery = [100, 100]\ncost = 3"},
        {"fight.\"road ambush\".rounds=3", "name = \"road ambush\"", "rounds = 20", "rounds = 3"},
        // The words of a fight's order and a character's target, bare or as
        // the file's strings, and added where the file leaves them out.
        {"fight.\"road ambush\".order=speed", "name = \"road ambush\"", "rounds = 20",
         "rounds = 20\norder = \"speed\""},
        {"fight.\"road ambush\".order=\"speed\"", "name = \"road ambush\"", "rounds = 20",
         "rounds = 20\norder = \"speed\""},
        {"character.troll.target=weakest", "name = \"troll\"", "level = 16",
         "level = 16\ntarget = \"weakest\""},
        {"character.knight.base1=1.9", "name = \"knight\"", "base1 = 10", "base1 = 1.9",
         "--set character.knight.base1=1.9: warning: the character 'knight': base1 = 1.9 is "
         "stored as 1: the game drops the fraction\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        put("edited.toml", edited(roster_, c.anchor, c.from, c.to));
        const finished_program set = run({"roster.toml", "--set", c.set, "--json"});
        const finished_program file = run({"edited.toml", "--json"});
        // The parses below throw on bad input, so both runs must have succeeded first. ASSERT
        // leaves the whole test, so a failure here also skips the remaining cases.
        ASSERT_EQ(set.exit_code, 0) << set.error;
        ASSERT_EQ(file.exit_code, 0) << file.error;
        // The edited file's own standard error is not compared: a warning there names a place in
        // the file, while this one names the --set word.
        EXPECT_EQ(set.error, c.warning);
        json a = json::parse(set.output), b = json::parse(file.output);
        // The two runs read different files, so this entry is taken out of both before the rest of
        // the documents must match in full, matchups and fights alike.
        a.erase("roster");
        b.erase("roster");
        EXPECT_EQ(a, b);
    }
}

// What a script registered (a roster with the script's lines in its
// comments, as the stand-in writes it), held against the roster: each
// difference with both places, and the roster with the script's numbers
// the run of the same --set changes, entries paired by registration order;
// a --set of the same number taken over the script's.
TEST_F(whatif_program, AScriptsNumbersAreComparedAndTakenAsSetChangesWouldBe) {
    // Keeps the characters, weapons and moves and cuts the text at the first fight. Both the
    // comparison and the runs below must therefore get by without fights in the script's side: the
    // expected list of differences does not mention them, and the runs take the fight from
    // roster.toml.
    std::string registered = roster_.substr(0, roster_.find("[[fight]]"));
    registered =
        edited(registered, "name = \"troll\"", "level = 16", "level = 12  # battle.wdl:40");
    // A model file the roster leaves out is no difference.
    registered = edited(registered, "name = \"staff\"", "magnitude = 4",
                        "magnitude = 6  # battle.wdl:52\nfile = \"staff.mdl\"");
    // Stomp has no cost in the roster, so a key the script gives is compared with the value an
    // absent key stands for: the expected line says cost 3 against "leaves it out (0)".
    registered =
        edited(registered, "name = \"Stomp\"", "mastery = [100, 100]",
               "mastery = [100, 100]\ncost = 3  # battle.wdl:61; a cost the roster leaves out");
    // Appended after the roster's three weapons, this is the fourth registration and has no
    // partner in the roster. The comment after the name gives its place and its id, and the
    // expected line shows both: battle.wdl:70 and (axe, "axe.mdl").
    registered +=
        "[[weapon]]\nname = \"axe\"  # battle.wdl:70; its id in axe\nfile = \"axe.mdl\"\n"
        "magnitude = 12\n";
    put("registered.toml", registered);

    const finished_program compared = run({"compare", "registered.toml", "roster.toml"});
    EXPECT_EQ(compared.exit_code, 1) << compared.error;
    EXPECT_EQ(compared.output,
              "battle.wdl:40: character 3 (\"troll\"): level 12, but roster.toml:32 (\"troll\") "
              "says 16\n"
              "battle.wdl:52: weapon 2 (\"staff.mdl\"): magnitude 6, but roster.toml:48 "
              "(\"staff\") says 4\n"
              "battle.wdl:70: weapon 4 (axe, \"axe.mdl\"): registered, but roster.toml has only 3 "
              "weapons\n"
              "battle.wdl:61: move 4 (\"Stomp\"): cost 3, but roster.toml:76 (\"Stomp\") leaves it "
              "out (0)\n"
              "battle.wdl and roster.toml disagree: 4 differences\n");
    const finished_program unread = run({"compare", "missing.toml", "roster.toml"});
    EXPECT_EQ(unread.exit_code, 2);
    EXPECT_EQ(unread.error, "tarnvale-balance compare: missing.toml: cannot be read\n");

    // Hides the fixture's document within this test and is stricter: standard error must equal
    // note exactly, an empty note meaning silence, and the "roster" entry is removed so that runs
    // with different command lines can be compared.
    const auto document = [&](const std::vector<std::string>& words, const std::string& note) {
        const finished_program p = run(words);
        EXPECT_EQ(p.exit_code, 0) << p.error;
        EXPECT_EQ(p.error, note);
        json d = json::parse(p.output, nullptr, false);
        d.erase("roster");
        return d;
    };
    // The axe has no entry to put its magnitude in, so the run goes on without it and says so. The
    // comparison above counts the same weapon as a difference.
    const std::string note =
        "tarnvale-balance: --numbers-from registered.toml: battle.wdl's weapon 4 ('axe') has no "
        "entry in roster.toml: it is left out\n";
    // The script differs from the roster in three numbers that have an entry to go to, so three
    // --set changes give the same document: level 12, magnitude 6 and cost 3. The staff's model
    // file changes no number and needs no change of its own.
    EXPECT_EQ(document({"roster.toml", "--numbers-from", "registered.toml", "--json"}, note),
              document({"roster.toml", "--set", "character.troll.level=12", "--set",
                        "weapon.staff.magnitude=6", "--set", "move.Stomp.cost=3", "--json"},
                       ""));
    // The script says 12 and --set says 13 for the same level. The expected run has 13 alone, with
    // the script's other two numbers still in force, so --set replaces one number and not the
    // whole set.
    EXPECT_EQ(document({"roster.toml", "--numbers-from", "registered.toml", "--set",
                        "character.troll.level=13", "--json"},
                       note),
              document({"roster.toml", "--set", "character.troll.level=13", "--set",
                        "weapon.staff.magnitude=6", "--set", "move.Stomp.cost=3", "--json"},
                       ""));
}

// And back: a roster's registrations as a script's lines, each id in a
// name after its entry that the script language takes, no two alike; the
// strings a roster leaves out made up and said to be; a string no script
// string can hold refused.
TEST_F(whatif_program, ScriptWritesTheRegistrationLinesOfARoster) {
    // One block of six stats serves both characters, as what is tested is the names. The written
    // lines spread the six over two calls, three numbers to each.
    const std::string stats =
        "base1 = 1\nendurance = 1\nbase3 = 1\nspeed = 1\nbase5 = 1\nbase6 = 1\n";
    // The names are chosen to be hard to turn into ids. "Stop" and "stop" come out as
    // stop_character and stop_weapon, "2nd goblin" begins with a digit and gets its kind in front,
    // and the ü of "Grüngift axe" becomes one underscore in gr_ngift_axe. "Kick!" and "kick" both
    // reduce to kick, so the second becomes kick_2.
    put("r.toml", "[[character]]\nname = \"Stop\"\nlevel = 2.5\n" +
                      edited(stats, "", "base1 = 1", "base1 = 1.5") +
                      "[[character]]\nname = \"2nd goblin\"\nlevel = 1\n" + stats +
                      "[[weapon]]\nname = \"Grüngift axe\"\nmagnitude = 3\n"
                      "[[weapon]]\nname = \"stop\"\nmagnitude = 1\nfile = \"w.mdl\"\n"
                      "[[move]]\nname = \"Kick!\"\ntype = \"plain\"\nmagnitude = 2\n"
                      "[[move]]\nname = \"kick\"\ntype = 1\nmagnitude = 1\nmastery = [0.5, 99]\n"
                      "cost = 1.5\naction = \"a\"\neffect = \"e\"\n");
    // Shows what happens to keys a registration line has no room for or lacks. The levels 2.5 and
    // 1 survive as comments, type "plain" is written as 3, and an absent cost as 0. The first move
    // has neither mastery nor effect and so gets no line for them. The fraction in base1 = 1.5 is
    // written as the roster has it.
    const finished_program written = run({"script", "r.toml"});
    EXPECT_EQ(written.exit_code, 0) << written.error;
    EXPECT_EQ(
        written.output,
        "# The registrations of r.toml, written by tarnvale-balance script: each id\n"
        "# kept in a name after its entry. Every action and effect named here\n"
        "# must be one of the script's functions.\n"
        "call stat_register_a 1.5 1 1\n"
        "stop_character = call stat_register_b 1 1 1  # level 2.5 in the roster\n"
        "call stat_register_a 1 1 1\n"
        "character_2nd_goblin = call stat_register_b 1 1 1  # level 1 in the roster\n"
        "gr_ngift_axe = call weapon_register \"models/Grüngift_axe.mdl\" 3  # the roster gives "
        "no model file\n"
        "stop_weapon = call weapon_register \"w.mdl\" 1\n"
        "kick = call move_register \"Kick!\" \"kick_action\" 0 3  # the roster names no "
        "action\n"
        "call move_set_magnitude kick 2\n"
        "kick_2 = call move_register \"kick\" \"a\" 1.5 1\n"
        "call move_set_magnitude kick_2 1\n"
        "call move_set_mastery kick_2 0.5 99\n"
        "call move_set_effect kick_2 \"e\"\n");

    // The name is a TOML literal string in single quotes, which lets it hold double quotes
    // unescaped. The roster is thus valid, and the refusal concerns what a script string can hold.
    put("quote.toml", "[[move]]\nname = 'Say \"hi\"'\ntype = 0\nmagnitude = 1\n");
    const finished_program refused = run({"script", "quote.toml"});
    EXPECT_EQ(refused.exit_code, 2);
    // The refusal must come before any line is written: half a script on standard output could be
    // saved and used by mistake.
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.error,
              "tarnvale-balance script: the move 'Say \"hi\"': its name cannot be written in a "
              "script, whose strings hold no double quote, line break or NUL\n");
}

// Standard error is compared whole, so each message is the sole thing said. The cases take a --set
// apart from left to right: the kind, the name, the key, what follows the key, the quotes, then
// the value's form and range, and last two settings that collide.
TEST_F(whatif_program, SetNamesWhatIsWrongWithItsPathOrValue) {
    // The value's own description is appended to this shared beginning, so the cases for a string,
    // for 1e8 and for 1e-401 differ in their last word or two. The last shows that an exponent one
    // past the limit is refused, where 1e-400 is accepted in the test above.
    const std::string level = "'level' must be a number from -2097152 up to 2097151.999, found ";
    struct {
        // A list because some faults need two settings: one number given twice, or the two ends of
        // one mastery given apart. In both cases the message opens with the later setting and
        // names the earlier one as the one already in force.
        std::vector<std::string> sets;
        std::string message;  // after "tarnvale-balance: --set "
    } const cases[] = {
        {{"character.trol.endurance=20"},
         "character.trol.endurance=20: no character named 'trol' in the roster (characters: "
         "knight, mage, troll); did you mean 'troll'?"},
        {{"characters.troll.level=5"},
         "characters.troll.level=5: no 'characters' in a roster: a path begins with one of "
         "character, fight, move, weapon; did you mean 'character'?"},
        {{"character.troll.endurace=20"},
         "character.troll.endurace=20: a character has no number 'endurace' (its numbers: "
         "level, base1, endurance, base3, speed, base5, base6; its target is one of first, "
         "weakest); did you mean 'endurance'?"},
        {{"character.troll.moves=[]"},
         "character.troll.moves=[]: a character has no number 'moves' (its numbers: level, "
         "base1, endurance, base3, speed, base5, base6; its target is one of first, weakest)"},
        {{"character.troll.targt=weakest"},
         "character.troll.targt=weakest: a character has no number 'targt' (its numbers: level, "
         "base1, endurance, base3, speed, base5, base6; its target is one of first, weakest); "
         "did you mean 'target'?"},
        {{"fight.\"road ambush\".order=fast"},
         "fight.\"road ambush\".order=fast: 'order' must be \"sides\" or \"speed\", found "
         "\"fast\""},
        {{"character.troll.target=1"},
         "character.troll.target=1: 'target' must be \"first\" or \"weakest\", found \"1\""},
        {{"move.Slash.mastery.mid=3"},
         "move.Slash.mastery.mid=3: a mastery has two ends, mastery.min and mastery.max; did "
         "you mean 'min'?"},
        {{"character.troll.level.x=5"},
         "character.troll.level.x=5: the path ends at 'level', not at 'x'"},
        {{"character.troll=5"},
         "character.troll=5: a path names one number: KIND.NAME.KEY, such as "
         "character.troll.endurance"},
        {{"character.troll.level"},
         "character.troll.level: expected PATH=VALUE, such as character.troll.endurance=20 or "
         "weapon.\"troll club\".magnitude=8"},
        {{"weapon.\"troll club.magnitude=8"},
         "weapon.\"troll club.magnitude=8: a quote in the path is not closed"},
        {{"character.troll.level=\"high\""},
         "character.troll.level=\"high\": " + level + "a string"},
        {{"character.troll.level=1e8"}, "character.troll.level=1e8: " + level + "1e8"},
        {{"character.troll.level=1e-401"}, "character.troll.level=1e-401: " + level + "1e-401"},
        {{"character.troll.level=high"},
         "character.troll.level=high: the value must be written as the roster writes it (a "
         "number such as 20 or 1.5, a list such as [85, 120], a word in quotes such as "
         "\"ether\"): Error while parsing value: could not determine value type"},
        {{"fight.\"road ambush\".rounds=0"},
         "fight.\"road ambush\".rounds=0: 'rounds' must be a whole number from 1 to 100, found 0"},
        {{"move.Slash.type=\"fire\""},
         "move.Slash.type=\"fire\": expected a type 0, 1, 2 or another number, or one of "
         "weaponry, ether, skill, plain; found \"fire\""},
        {{"move.Slash.mastery=[1]"},
         "move.Slash.mastery=[1]: 'mastery' must be a list of two numbers, the lowest and the "
         "highest percent, such as [80, 120]"},
        {{"character.troll.level=5", "character.troll.level=6"},
         "character.troll.level=6: --set character.troll.level=5 already sets this number: give "
         "each number once"},
        {{"move.Slash.mastery.min=70", "move.Slash.mastery.max=130"},
         "move.Slash.mastery.max=130: --set move.Slash.mastery.min=70 already sets this move's "
         "mastery: give its range once, as mastery=[LOW, HIGH]"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"roster.toml"};
        // Each setting gets its own --set in the order listed, which decides which of two
        // colliding settings is the one complained of.
        for (const std::string& s : c.sets) words.insert(words.end(), {"--set", s});
        const finished_program p = run(words);
        EXPECT_NE(p.exit_code, 0) << c.message;
        EXPECT_EQ(p.output, "");
        EXPECT_EQ(p.error, "tarnvale-balance: --set " + c.message + "\n");
    }
}

// --- Sweeps ---------------------------------------------------------------------

// Every value's entry of a sweep holds the matchups and fights of a run with
// --set of that value: the same document parts, number for number.
TEST_F(whatif_program, EachRowOfASweepIsTheRunOfItsValue) {
    // The expected count follows from the range with both ends included: 15..16.5 by 0.5 gives 15,
    // 15.5, 16 and 16.5, and 70..100 by 15 gives 70, 85 and 100. A grid multiplies its counts, 2
    // by 2 making 4. The options vary which parts the document holds, and the last case covers
    // sampled fights.
    struct {
        std::vector<std::string> varies;  // PATH=FROM..TO:STEP
        std::vector<std::string> options;
        std::size_t values;
    } const cases[] = {
        {{"weapon.\"troll club\".magnitude=5..8"}, {}, 4},
        {{"character.troll.level=15..16.5:0.5"}, {}, 4},
        {{"move.Slash.mastery.min=70..100:15"}, {"--attacker", "knight", "--hits", "3"}, 3},
        {{"fight.\"road ambush\".rounds=1..3"}, {"--fights-only"}, 3},
        {{"move.Jab.cost=1..2"}, {"--matchups-only", "--defender", "mage"}, 2},
        {{"weapon.sword.magnitude=9..10", "character.mage.level=3..4"}, {"--sample", "1000"}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.varies[0]);
        std::vector<std::string> words{"roster.toml", "--json"};
        // Each range gets its own --vary; two of them make a grid, and their order is the order in
        // which an entry lists its values.
        for (const std::string& v : c.varies) words.insert(words.end(), {"--vary", v});
        words.insert(words.end(), c.options.begin(), c.options.end());
        const json sweep = document(words);
        // Checked before the loop, which would pass without comparing anything if the sweep came
        // back empty.
        ASSERT_EQ(sweep["sweep"].size(), c.values);
        for (const json& entry : sweep["sweep"]) {
            std::vector<std::string> single{"roster.toml", "--json"};
            for (std::size_t j = 0; j < c.varies.size(); ++j) {
                // A sweep of one number stores it as "value", a grid stores a list "values" in the
                // order of the --vary options. The index j therefore ties the range and its value
                // together.
                const json value = c.varies.size() == 1 ? entry["value"] : entry["values"][j];
                const std::string path = c.varies[j].substr(0, c.varies[j].find('='));
                // The value goes back to the program as the sweep's JSON writes it, joined to the
                // path cut off before the first equals sign. For the second case an entry of 15.5
                // becomes --set character.troll.level=15.5.
                single.insert(single.end(), {"--set", path + "=" + value.dump()});
            }
            single.insert(single.end(), c.options.begin(), c.options.end());
            // Index 3 is the first PATH=VALUE, after the roster, --json and --set. For a grid the
            // trace names the first of its two settings.
            SCOPED_TRACE(single[3]);
            const json run = document(single);
            // Presence is compared before content: with --fights-only or --matchups-only one part
            // must be absent from both documents. Without this, a part the sweep lost would go
            // unnoticed when the single run lacked it, and the other way round.
            EXPECT_EQ(entry.contains("matchups"), run.contains("matchups"));
            EXPECT_EQ(entry.contains("fights"), run.contains("fights"));
            if (run.contains("matchups")) {
                EXPECT_EQ(entry["matchups"], run["matchups"]);
            }
            if (run.contains("fights")) {
                EXPECT_EQ(entry["fights"], run["fights"]);
            }
        }
    }
}

// A sweep's table, its cells made side by side a run of rows at a time
// and its sections a few at a time: the same bytes on one thread as on
// many, for a sweep of more rows than the table holds at once (70 matchups
// of 1,000 values each).
TEST_F(whatif_program, ASweepsTableIsTheSameBytesOnOneThreadAsOnMany) {
    // Two characters give two orders of attacker and defender; with 7 moves and 5 weapons that
    // makes 2 * 7 * 5 = 70 matchups. Their names count from 0, which is why the last one is asked
    // for below as c1, c0, m6 and w4.
    put("many.toml", largest_roster(2, 7, 5));
    const std::vector<std::string> words{"many.toml", "--vary", "weapon.w0.magnitude=1..1000"};
    std::vector<std::string> one = words, many = words;
    one.insert(one.end(), {"--threads", "1"});
    many.insert(many.end(), {"--threads", "7"});
    const finished_program alone = run(one), shared = run(many);
    ASSERT_EQ(alone.exit_code, 0) << alone.error;
    // One line opens the output, and each of the 70 sections has 3 lines besides its 1,000 rows: 1
    // + 70 * 1003 = 70,211. The count guards the comparison below, which two equally shortened
    // tables would pass.
    EXPECT_EQ(std::count(alone.output.begin(), alone.output.end(), '\n'), 1 + 70 * 1003);
    // golden_difference gives an empty string for equal texts, so a failure prints what differs
    // and not 70,000 lines twice.
    EXPECT_EQ(golden_difference(alone.output, shared.output), "");
    // The last section, of the second few, is the sweep of its matchup alone.
    std::vector<std::string> last = words;
    // The four filters name the last of the 70 matchups, so this run writes a single section. It
    // shows that a section made late in a long table holds what it would hold alone, which a
    // comparison of two long tables cannot show.
    last.insert(last.end(),
                {"--attacker", "c1", "--defender", "c0", "--move", "m6", "--weapon", "w4"});
    const finished_program own = run(last);
    ASSERT_EQ(own.exit_code, 0) << own.error;
    // The comparison starts at the blank line before the section's title, leaving out the opening
    // of the output, which belongs to the whole run. The find takes the one section here, the
    // rfind below the last that begins with c1 in the long table; both texts then run to their
    // end.
    const std::size_t section = own.output.find("\n\nc1 ");
    // The position is passed to substr next, which throws for npos, so the test stops here and
    // shows how the output began.
    ASSERT_NE(section, std::string::npos) << own.output.substr(0, 300);
    EXPECT_EQ(golden_difference(own.output.substr(section),
                                alone.output.substr(alone.output.rfind("\n\nc1 "))),
              "");
}

// Covers the layout of the text output, which the tests on JSON documents do not see: a grid of
// two numbers with a goal, and a diff of two rosters.
TEST_F(whatif_program, PrintsTheGoldenWhatIfOutputs) {
    // The troll's level drops by one so that the diff has something to list; that is also why its
    // expected exit status is 1 where the sweep's is 0.
    put("changed.toml", edited(roster_, "name = \"troll\"", "level = 16", "level = 15"));
    struct {
        std::vector<std::string> words;
        const char* golden;
        int exit_code;
    } const cases[] = {
        {{"roster.toml", "--vary", "weapon.\"troll club\".magnitude=6..9", "--vary",
          "character.knight.level=5..6", "--defender", "knight", "--want", "ko(4) >= 10%"},
         "whatif_sweep.txt",
         0},
        {{"diff", "roster.toml", "changed.toml"}, "whatif_diff.txt", 1},
    };
    for (const auto& c : cases) {
        const finished_program p = run(c.words);
        // The status is given by the case because a diff that finds differences ends with 1, which
        // is no failure here.
        EXPECT_EQ(p.exit_code, c.exit_code) << c.golden << ": " << p.error;
        EXPECT_EQ(p.error, "") << c.golden;
        expect_golden(c.golden, p.output);
    }
}

// The refusals come before any output. Some are about order: three ranges of a.b.c, a path that
// names nothing in the roster, are refused for their number, so the count is checked before the
// paths are looked up and before they are compared with each other.
TEST_F(whatif_program, SweepsRefuseWhatTheyCannotDo) {
    // The limit of 10,000 is on the number of runs, so it holds for the product of a grid: 200 by
    // 51 is 10,200, though each range alone would pass. From 1 to 10000.5 by 0.5 is 9999.5 / 0.5 +
    // 1 = 20,000. The step 1e-400 makes 10^400 + 1 values, written as a 1, 399 zeros and a 1, so
    // the count has to be exact and not a machine integer.
    struct {
        std::vector<std::string> words;
        std::string message;  // the first line of standard error
    } const cases[] = {
        {{"--vary", "weapon.sword.magnitude=1-5"},
         "tarnvale-balance: --vary weapon.sword.magnitude=1-5: expected FROM..TO or "
         "FROM..TO:STEP after '=', such as 1..20 or 0.5..2:0.25"},
        {{"--vary", "weapon.sword.magnitude=1e-401..1"},
         "tarnvale-balance: --vary weapon.sword.magnitude=1e-401..1: expected FROM..TO or "
         "FROM..TO:STEP after '=', such as 1..20 or 0.5..2:0.25"},
        {{"--vary", "weapon.sword.magnitude=0..1:1e-401"},
         "tarnvale-balance: --vary weapon.sword.magnitude=0..1:1e-401: expected FROM..TO or "
         "FROM..TO:STEP after '=', such as 1..20 or 0.5..2:0.25"},
        // A step at the exponent limit is read, and makes 10^400 + 1 values.
        {{"--vary", "weapon.sword.magnitude=0..1:1e-400"},
         "tarnvale-balance: --vary weapon.sword.magnitude=0..1:1e-400: 1" + std::string(399, '0') +
             "1 values, more than the 10000 a sweep takes: a larger step or a narrower range"},
        {{"--vary", "weapon.sword.magnitude=5..1"},
         "tarnvale-balance: --vary weapon.sword.magnitude=5..1: FROM must not exceed TO"},
        {{"--vary", "weapon.sword.magnitude=1..5:0"},
         "tarnvale-balance: --vary weapon.sword.magnitude=1..5:0: the step must be above 0, "
         "found 0"},
        {{"--vary", "weapon.sword.magnitude=1..10000.5:0.5"},
         "tarnvale-balance: --vary weapon.sword.magnitude=1..10000.5:0.5: 20000 values, more "
         "than the 10000 a sweep takes: a larger step or a narrower range"},
        {{"--vary", "weapon.sword.magnitude=1..200", "--vary", "character.mage.level=1..51"},
         "tarnvale-balance: a grid of 200 by 51 values: more than the 10000 a sweep takes"},
        {{"--vary", "fight.\"road ambush\".order=1..2"},
         "tarnvale-balance: --vary fight.\"road ambush\".order=1..2: a fight has no number "
         "'order' (its numbers: rounds; its order is one of sides, speed, which --set gives "
         "alone)"},
        {{"--vary", "move.Slash.mastery=1..5"},
         "tarnvale-balance: --vary move.Slash.mastery=1..5: a sweep takes one number: "
         "mastery.min or mastery.max, one end of the range"},
        {{"--set", "weapon.sword.magnitude=3", "--vary", "weapon.sword.magnitude=1..5"},
         "tarnvale-balance: --vary weapon.sword.magnitude=1..5: --set weapon.sword.magnitude=3 "
         "sets what this sweeps: a number is set or swept, not both"},
        {{"--vary", "weapon.sword.magnitude=1..5", "--vary", "weapon.sword.magnitude=1..3"},
         "tarnvale-balance: --vary weapon.sword.magnitude=1..3: --vary "
         "weapon.sword.magnitude=1..5 sweeps the same number"},
        {{"--vary", "a.b.c=1..2", "--vary", "a.b.c=1..2", "--vary", "a.b.c=1..2"},
         "tarnvale-balance: --vary is given 3 times: a sweep varies one number, or two for a "
         "grid"},
        {{"--vary", "fight.\"road ambush\".rounds=0..2"},
         "tarnvale-balance: --vary fight.\"road ambush\".rounds=0..2 at 0: 'rounds' must be a "
         "whole number from 1 to 100, found 0"},
        {{"--vary", "weapon.sword.magnitude=1..2", "--matchups-only", "--want",
          "heroes_win >= 50%"},
         "tarnvale-balance: --want \"heroes_win >= 50%\": it speaks of fights (heroes_win, "
         "foes_win, undecided), and the run has none"},
        {{"--vary", "weapon.sword.magnitude=1..2", "--rolls"}, "--rolls excludes --vary"},
        {{"--want", "mean >= 1"}, "--want requires --vary"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"roster.toml"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const finished_program p = run(words);
        EXPECT_NE(p.exit_code, 0) << c.message;
        EXPECT_EQ(p.output, "") << c.message;
        // Cut at the first newline because some refusals may be followed by more text. The last
        // two messages lack the program's name in front and are compared as they stand. Without a
        // newline, find gives npos and substr keeps the whole text.
        EXPECT_EQ(p.error.substr(0, p.error.find('\n')), c.message);
    }
}

// A sweep whose second value passes the exact fight's limit (the states of
// 768M, on every build) under --exact, once the document has begun: it ends
// whole, the value it stopped in with the parts written of it, then "error"
// with what standard error says, exit status 2; the same document on one
// core and on many.
TEST_F(whatif_program, ASweepThatFailsPartWayEndsItsDocumentWithTheError) {
    put("four.toml", read_file(program_folder() + "balance_data/four_a_side.toml"));
    // The exact work for 1 round fits in the memory given and that for 2 rounds does not, so the
    // sweep fails at its second value with one entry finished. The memory is fixed so that the
    // point of failure does not depend on the machine.
    const std::vector<std::string> sweep = {"four.toml", "--vary",   "fight.generated.rounds=1..3",
                                            "--json",    "--memory", "768M",
                                            "--exact"};
    std::vector<std::string> alone = sweep, shared = sweep;
    alone.insert(alone.end(), {"--threads", "1"});
    shared.insert(shared.end(), {"--threads", "4"});
    const finished_program p = run(alone);
    EXPECT_EQ(p.exit_code, 2);
    // Exit status 2 and a document that still parses are expected together, so document, which
    // demands status 0, cannot be used here.
    const json d = json::parse(p.output, nullptr, false);
    ASSERT_FALSE(d.is_discarded()) << p.output.substr(p.output.size() - 200);
    // The document and standard error must tell the same story: the "error" entry is the message
    // without the program's name in front and without the line end.
    EXPECT_EQ(p.error, "tarnvale-balance: " + d["error"].get<std::string>() + "\n");
    // rfind with position 0 can match at the very start alone, so this asks whether the error
    // begins with the text. What follows it, the size and the limits, is left to the sampling
    // test.
    EXPECT_EQ(d["error"].get<std::string>().rfind(
                  "--vary fight.generated.rounds=1..3 at 2: the fight 'generated' is too large", 0),
              0u);
    // The value 1 is whole, the value 2 was begun, and the value 3 was not reached, so the three
    // values of the range leave two entries.
    ASSERT_EQ(d["sweep"].size(), 2u);
    // A run without --exact and --memory serves as the reference, as a fight of 1 round is worked
    // out exactly either way.
    const json one = document({"four.toml", "--set", "fight.generated.rounds=1", "--json"});
    EXPECT_EQ(d["sweep"][0]["matchups"], one["matchups"]);
    EXPECT_EQ(d["sweep"][0]["fights"], one["fights"]);
    // The matchups of an entry are written before its fights, so the broken entry has the first
    // and lacks the second. As a fight's rounds play no part in a matchup, the run of 1 round
    // supplies the expected value here too.
    EXPECT_EQ(d["sweep"][1]["matchups"], one["matchups"]) << "the rounds move no matchup";
    EXPECT_FALSE(d["sweep"][1].contains("fights"));
    // Compares the bytes and not the parsed JSON. Values worked on side by side may fail or finish
    // in another order, and the document must still stop at the value 2 with the same parts
    // written.
    EXPECT_EQ(run(shared).output, p.output);
}

// Without --exact, the values whose fight passes the exact limit (rounds 2
// and 3 of the four-a-side fight, in 768M) are sampled instead, each from
// the same start states, as a run of that value samples it: each sampled
// fight is the one a --set run of its value gives. Every output says which
// values were sampled and what exact odds would take, naming the whole
// budget (not the share the fights side by side have).
TEST_F(whatif_program, ASweepSamplesTheValuesPastTheExactLimit) {
    put("four.toml", read_file(program_folder() + "balance_data/four_a_side.toml"));
    // The same rosters, range and memory as in the failing sweep, so the effect of leaving out
    // --exact is seen alone. The matchups are left out to keep to the fights.
    const std::vector<std::string> sweep = {
        "four.toml", "--vary", "fight.generated.rounds=1..3", "--fights-only", "--memory", "768M"};
    // The shared text of the JSON's reason, the text output, the report and the --exact error. It
    // speaks of round 2 for the value 3 as well, since the fight of 3 rounds passes through the
    // same round first and fails there. The states needed, 4194412, pass the limit of 4194304 by
    // 108.
    const std::string limit =
        "the fight 'generated' is too large to work out exactly: in round 2 at fighter2's turn "
        "it would reach at least 4194412 distinct states, past the 4194304 it may hold at one "
        "step within its memory budget of 768M (--memory)";
    std::vector<std::string> words = sweep;
    words.push_back("--json");
    const json d = document(words);
    ASSERT_EQ(d["sweep"].size(), 3u);
    // The mark must be absent where the odds are exact, so that its presence can be relied on to
    // tell a sampled fight from an exact one.
    EXPECT_FALSE(d["sweep"][0]["fights"][0].contains("sampled")) << "1 round is exact";
    for (int rounds : {2, 3}) {
        SCOPED_TRACE(rounds);
        // The values start at 1 and the entries at 0, so the value 2 is entry 1.
        const json& fight = d["sweep"][static_cast<std::size_t>(rounds - 1)]["fights"][0];
        EXPECT_EQ(fight["sampled"], tarnvale_balance::fallback_sample);
        // Only the beginning is compared, cut to the length of limit; the reason may go on after
        // it.
        EXPECT_EQ(fight["exact_refused"].get<std::string>().substr(0, limit.size()), limit);
        // The single run gets the same memory, without which it might work the fight out exactly.
        // The fights are then compared whole, the sample's size and the reason for sampling
        // included.
        const json one = document({"four.toml", "--fights-only", "--json", "--memory", "768M",
                                   "--set", "fight.generated.rounds=" + std::to_string(rounds)});
        EXPECT_EQ(fight, one["fights"][0]);
    }
    words = sweep;
    // One run supplies both the text and the report, so the two are checked for the same sentence
    // made from the same numbers.
    words.insert(words.end(), {"--report", "sweep.html"});
    const finished_program text = run(words);
    EXPECT_EQ(text.exit_code, 0) << text.error;
    // Names how many values were sampled and which, 2 of 3 and (2, 3), and gives the reason for
    // the first of them alone. The sample's size is taken from fallback_sample so that changing
    // that constant does not break the test.
    const std::string said =
        "sampled for want of exact odds (--exact insists on them) at 2 of 3 values (2, 3): " +
        std::to_string(tarnvale_balance::fallback_sample) +
        " fights of the game's generator at each, from the same start states, 95% intervals "
        "(Wilson); at 2, " +
        limit;
    EXPECT_NE(text.output.find(said), std::string::npos) << text.output;
    // The report is an HTML page, so the sentence is looked for as markup_text writes it:
    // characters with a meaning in HTML do not stand there as they do on the terminal.
    EXPECT_NE(read_file((folder_ / "sweep.html").string()).find(tarnvale::markup_text(said)),
              std::string::npos);
    // The same sweep with --exact fails instead of sampling. In text form nothing may have been
    // written by then, unlike the JSON document of the test above, which ends with the error.
    words = sweep;
    words.push_back("--exact");
    const finished_program exact = run(words);
    EXPECT_EQ(exact.exit_code, 2);
    EXPECT_EQ(exact.output, "");
    EXPECT_NE(exact.error.find("--vary fight.generated.rounds=1..3 at 2: " + limit),
              std::string::npos)
        << exact.error;
}

// --- Goals ----------------------------------------------------------------------

// The troll's club against the knight: every more magnitude is more damage,
// so the values that meet a knock-out goal run from one boundary up, and the
// goal names them nearest the roster's own (7) first.
TEST_F(whatif_program, AGoalFindsTheBoundaryOfAMonotoneChance) {
    // The boundary itself is not written down here: the test works it out from the sweep's own
    // chances and then holds the goal to it, so a change to the game's numbers need not touch the
    // test as long as the boundary lies above 7.
    const json sweep = document({"roster.toml", "--vary", "weapon.\"troll club\".magnitude=1..40",
                                 "--attacker", "troll", "--defender", "knight", "--hits", "4",
                                 "--matchups-only", "--json", "--want", "ko(4) >= 50%"});
    std::vector<int> meets;
    // The list "ko" starts at one hit, so index 3 is the chance of a knock-out within 4 hits, the
    // same number the goal calls ko(4). Comparing fractions keeps a chance of exactly one half on
    // the right side.
    for (const json& entry : sweep["sweep"])
        if (fraction(entry["matchups"][0]["ko"][3]["chance"]) >= cpp_rational(1, 2))
            meets.push_back(entry["value"]);
    // front below needs an element; with no value meeting the goal the test ends here.
    ASSERT_FALSE(meets.empty());
    const int boundary = meets.front();
    // The expected order below rests on this: when every value that meets the goal lies above the
    // roster's 7, nearest first is the same as ascending.
    EXPECT_GT(boundary, 7);
    // Counts the values from the boundary to 40, both included; a boundary of 12, say, would need
    // 29. A smaller count would mean a gap, that is, a larger magnitude that does worse.
    EXPECT_EQ(meets.size(), std::size_t(40 - boundary + 1)) << "every value from the boundary up";
    std::vector<int> expected;
    for (int v = boundary; v <= 40; ++v) expected.push_back(v);
    EXPECT_EQ(sweep["goal"]["met"], json(expected)) << "nearest the roster's 7 first";
    // The closest value is given when no value meets the goal, so here the entry is present and
    // null.
    EXPECT_TRUE(sweep["goal"]["closest"].is_null());
    // Just below the boundary a separate run falls short, at it reaches half.
    for (int v : {boundary - 1, boundary}) {
        const json run = document(
            {"roster.toml", "--set", "weapon.\"troll club\".magnitude=" + std::to_string(v),
             "--attacker", "troll", "--defender", "knight", "--hits", "4", "--json"});
        EXPECT_EQ(fraction(run["matchups"][0]["ko"][3]["chance"]) >= cpp_rational(1, 2),
                  v == boundary)
            << v;
    }
    // The text says the same, nearest first: on either side of the roster's
    // own value, the lower first.
    const finished_program text =
        run({"roster.toml", "--vary", "character.troll.level=10..20", "--attacker", "troll",
             "--defender", "knight", "--want", "mean >= 0"});
    // A mean of at least 0 holds for all 11 levels, so the whole order shows. From 16 it goes out
    // in steps, 15 before 17, 14 before 18, down to 12 before 20; there the upper side ends, and
    // 11 and 10 close the list.
    EXPECT_NE(text.output.find("goal \"mean >= 0\": met by 11 of 11 values, the nearest to the "
                               "roster's own value (16) first: 16, 15, 17, 14, 18, 13, 19, 12, 20, "
                               "11, 10\n"),
              std::string::npos)
        << text.output;
}

// A chance compared exactly with the fraction it is: met at >=, missed at >.
TEST_F(whatif_program, AGoalComparesExactlyAndSaysTheClosestWhenNoValueMeetsIt) {
    const std::vector<std::string> sweep = {
        "roster.toml",    "--vary", "weapon.sword.magnitude=8..12",
        "--attacker",     "knight", "--defender",
        "troll",          "--move", "Slash",
        "--matchups-only"};
    // Run without a sweep to learn the chance as the program writes it. That string goes into the
    // goal below unchanged, so the two sides of the comparison are the very same fraction.
    const json plain = document({"roster.toml", "--attacker", "knight", "--defender", "troll",
                                 "--move", "Slash", "--json"});
    const std::string critical = plain["matchups"][0]["critical"];
    // Returns the "goal" entry by value, so it outlives the document it came from. The words are
    // copied from sweep at each call, so one goal does not add to the next.
    auto goal = [&](const std::string& want) {
        std::vector<std::string> words = sweep;
        words.insert(words.end(), {"--json", "--want", want});
        return document(words)["goal"];
    };
    // The sword's magnitude does not enter the critical chance, so the five values 8 to 12 share
    // it and meet the goal together. Had either side been rounded, equality could have failed for
    // some or all of them.
    EXPECT_EQ(goal("critical >= " + critical)["met"].size(), 5u);
    const json missed = goal("critical > " + critical);
    EXPECT_EQ(missed["met"].size(), 0u);
    // The five fall short by the same amount, so the distance to the goal cannot choose between
    // them; the roster's own 10 is then named, not the first value swept.
    EXPECT_EQ(missed["closest"]["value"], 10) << "every value as short: the roster's own";
    // A strict comparison can be missed by nothing at all. The shortfall of 0 says so, and a value
    // with this shortfall must still not be counted as meeting the goal.
    EXPECT_EQ(missed["closest"]["shortfall"], "0");
    // Mean damage grows with the sword: the largest comes closest.
    std::vector<std::string> words = sweep;
    // One clause out of reach and one that is met: the message must name the mean, the clause that
    // falls short, and not the critical chance.
    words.insert(words.end(), {"--want", "mean >= 1000 and critical >= 1%"});
    const finished_program p = run(words);
    // A goal that no value meets is an answer and not a failure, so the exit status stays 0.
    EXPECT_EQ(p.exit_code, 0) << p.error;
    const json last = document({"roster.toml", "--set", "weapon.sword.magnitude=12", "--attacker",
                                "knight", "--defender", "troll", "--move", "Slash", "--json"});
    // The number shown is the exact mean of a run with magnitude 12, rounded to two places by the
    // same function the program's text uses. The message also says which matchup holds the goal
    // back, with both levels, the move and the weapon.
    EXPECT_NE(
        p.output.find("goal \"mean >= 1000 and critical >= 1%\": no value meets it; the "
                      "closest is 12, where mean is " +
                      tarnvale_balance::decimal_text(fraction(last["matchups"][0]["mean"]), 2) +
                      " for knight (5) -> troll (16), Slash, sword\n"),
        std::string::npos)
        << p.output;
}

// Needs neither the fixture nor a child process: the text goes straight to read_goal, and a fault
// comes back as usage_error.
TEST(goal_grammar, ReadsExactTargetsAndNamesEachError) {
    const tarnvale_balance::goal g =
        tarnvale_balance::read_goal("critical >= 1/3 and ko(2) < 12.5% and hits_to_half<=4");
    ASSERT_EQ(g.clauses.size(), 3u);
    EXPECT_EQ(g.clauses[0].target, cpp_rational(1, 3));
    // A percentage is turned into a fraction as it is read: 12.5% is 125/1000, which is 1/8.
    EXPECT_EQ(g.clauses[1].target, cpp_rational(1, 8));
    EXPECT_EQ(g.clauses[1].hits, 2);
    EXPECT_EQ(g.clauses[2].target, 4);
    // The largest N of the ko(N) clauses, here that of ko(2). The 4 after hits_to_half is a target
    // to compare with and does not count as a number of hits.
    EXPECT_EQ(g.most_hits(), 2);
    // The clause keeps a tidied text for messages: spaces stand around the comparison though the
    // goal was written without them.
    EXPECT_EQ(g.clauses[2].text, "hits_to_half <= 4");
    // At the exponent limit of every decimal the tool reads.
    const tarnvale_balance::goal tiny = tarnvale_balance::read_goal("mean >= 1e-400");
    ASSERT_EQ(tiny.clauses.size(), 1u);
    // The expected value is built from whole numbers because a double cannot hold it: 1e-400 would
    // become 0, and so would a target read by way of a double.
    EXPECT_EQ(tiny.clauses[0].target,
              1 / cpp_rational(boost::multiprecision::pow(tarnvale_balance::cpp_int(10), 400)));
    // Columns count from 1 and point at the character where reading stopped. In "ko(3 >= 50%" that
    // is the > at 6, where the bracket should close. In "mean >= 40 and", 14 characters long, it
    // is 15, one past the end. "mean => 40" reads = as the comparison, so the complaint is about
    // the > at 7.
    struct {
        const char* goal;
        const char* message;
    } const errors[] = {
        {"",
         "at column 1: the goal is empty: write it as QUANTITY OP NUMBER, such as ko(3) >= "
         "50%"},
        {"ko(3 >= 50%", "at column 6: expected ')' after ko(3"},
        {"ko(0) >= 50%", "at column 4: ko(N) takes a whole number of hits from 1 to 64, found '0'"},
        {"ko >= 50%", "at column 4: expected '(' and a number of hits after ko, as in ko(3)"},
        {"hits_to_halve <= 3",
         "at column 1: 'hits_to_halve' is no quantity (quantities: mean, critical, ko(N), "
         "hits_to_half, heroes_win, foes_win, undecided); did you mean 'hits_to_half'?"},
        {"mean => 40", "at column 7: expected a number after =, found '> 40'"},
        {"mean 40",
         "at column 6: expected a comparison (>=, >, <=, <, = or ~) after mean, found '40'"},
        {"mean >= 40%", "at column 9: a mean is no chance: write it without %"},
        {"ko(3) >= 150%", "at column 10: a chance lies from 0% to 100% (or 0 to 1), found 150%"},
        {"critical >= 1/0", "at column 16: expected a whole number above 0 after '/', found '0'"},
        {"mean >= 40 or critical >= 10%",
         "at column 12: a goal joins its comparisons with 'and' alone, found 'or'"},
        {"mean >= 40 and", "at column 15: expected another comparison after 'and'"},
        {"mean >= 40 40", "at column 12: expected 'and' and another comparison, found '40'"},
        {"mean >= 1e-401", "at column 9: expected a number after >=, found '1e-401'"},
    };
    for (const auto& e : errors) {
        // A goal that is read without complaint reaches ADD_FAILURE. An exception of another type
        // is not caught here and fails the test by leaving it.
        try {
            tarnvale_balance::read_goal(e.goal);
            ADD_FAILURE() << e.goal << ": no error";
        } catch (const tarnvale_balance::usage_error& error) {
            // The message quotes the goal as it was given, so the column can be counted in the
            // text the user sees, and the reason follows.
            EXPECT_EQ(error.what(), "--want \"" + std::string(e.goal) + "\": " + e.message);
        }
    }
}

// --- diff -----------------------------------------------------------------------

// The troll's level moves its attacks and its max HP: exactly the matchups
// it attacks or defends in change, and the fight it is in. Renaming the
// mage makes its matchups disappear and the sorceress's appear, and in the
// fight the mage gives way to a sorceress of the very same numbers.
TEST_F(whatif_program, DiffListsExactlyWhatAChangeTouchesWithItsExitStatus) {
    put("weaker.toml", edited(roster_, "name = \"troll\"", "level = 16", "level = 15"));
    std::string renamed = roster_;
    // The quotes are part of the search, so it finds the whole word wherever a string holds it,
    // the character's name and the fight's list alike, and 6 is the length with both quotes. The
    // replacement does not contain "mage" in quotes, so the loop ends.
    for (std::size_t at; (at = renamed.find("\"mage\"")) != std::string::npos;)
        renamed.replace(at, 6, "\"sorceress\"");
    put("renamed.toml", renamed);

    const json plain = document({"roster.toml", "--json"});
    // The expected sets come from the old roster's own run, sorted by who takes part, so the test
    // holds for whatever matchups the roster happens to give.
    std::set<std::string> with_troll, with_mage, all;
    for (const json& m : plain["matchups"]) {
        const std::string key = m["attacker"].get<std::string>() + " -> " +
                                m["defender"].get<std::string>() + ", " +
                                m["move"].get<std::string>();
        all.insert(key);
        if (m["attacker"] == "troll" || m["defender"] == "troll") with_troll.insert(key);
        if (m["attacker"] == "mage" || m["defender"] == "mage") with_mage.insert(key);
    }
    // Sorts a diff's entries into the two kinds: the matchups come back as keys in the form built
    // above, the names of fights go out through the pointer. It adds to that set without emptying
    // it, so a caller that wants the fights of one list must clear it first.
    const auto keys = [](const json& entries, std::set<std::string>* fights) {
        std::set<std::string> found;
        for (const json& e : entries) {
            if (e.contains("fight")) {
                fights->insert(e["fight"].get<std::string>());
                continue;
            }
            const json& m = e["matchup"];
            found.insert(m["attacker"].get<std::string>() + " -> " +
                         m["defender"].get<std::string>() + ", " + m["move"].get<std::string>());
        }
        return found;
    };

    finished_program p = run({"diff", "roster.toml", "weaker.toml", "--json"});
    // Status 1 is the expected one, so document cannot be used, and ASSERT keeps the parse below,
    // which throws on bad input, from running on nothing.
    ASSERT_EQ(p.exit_code, 1) << p.error;
    json d = json::parse(p.output);
    std::set<std::string> fights;
    // Equality in both directions: a matchup without the troll that is listed fails the test, and
    // so does one with the troll that is not.
    EXPECT_EQ(keys(d["changed"], &fights), with_troll);
    EXPECT_EQ(fights, std::set<std::string>{"road ambush"});
    EXPECT_TRUE(d["appeared"].empty());
    EXPECT_TRUE(d["disappeared"].empty());
    // Neighbours are compared as fractions, since the sizes are strings and "1/3" and "1/10" would
    // sort wrongly as text. Equal sizes may stand in either order.
    for (std::size_t i = 1; i < d["changed"].size(); ++i)
        EXPECT_GE(fraction(d["changed"][i - 1]["size"]), fraction(d["changed"][i]["size"]))
            << "the largest change first";

    p = run({"diff", "roster.toml", "renamed.toml", "--json"});
    ASSERT_EQ(p.exit_code, 1) << p.error;
    d = json::parse(p.output);
    // Empties what the first diff put in, as the check for no fights at the end of the renaming
    // depends on it.
    fights.clear();
    // A renamed character is not recognised as the same one: its matchups are listed as gone and
    // as new, and not as changed. The fight keeps its name and so is the one entry that changed.
    ASSERT_EQ(d["changed"].size(), 1u) << d["changed"].dump();
    const json& fight = d["changed"][0];
    EXPECT_EQ(fight["fight"], "road ambush");
    // Two changes and no more: no odds of the fight move, since the sorceress has the mage's
    // numbers, and the knight and the troll keep theirs. The newcomer is listed first, with a null
    // old side, then the one who left, with a null new side.
    ASSERT_EQ(fight["changes"].size(), 2u) << fight.dump();
    const json &sorceress_in = fight["changes"][0], &mage_in = fight["changes"][1];
    EXPECT_EQ(sorceress_in["number"], "fighter");
    EXPECT_EQ(sorceress_in["fighter"], "sorceress");
    EXPECT_TRUE(sorceress_in["old"].is_null());
    EXPECT_EQ(mage_in["fighter"], "mage");
    EXPECT_TRUE(mage_in["new"].is_null());
    EXPECT_EQ(sorceress_in["new"], mage_in["old"]) << "the same numbers under another name";
    // The inputs are compared whole and in order. The two characters are matched by name and so
    // appear as one entry on each side, while the fight, present in both rosters, shows the one
    // key that differs with its old and new lists.
    EXPECT_EQ(d["inputs"], json::parse(R"([
        {"kind": "character", "name": "sorceress", "only_in": "new"},
        {"kind": "character", "name": "mage", "only_in": "old"},
        {"kind": "fight", "name": "road ambush", "key": "heroes", "old": ["knight", "mage"],
         "new": ["knight", "sorceress"]}])"));
    // The same three inputs as text, with the heading of the changes after them. The blank lines
    // are part of what is looked for, so the inputs must come directly before the changes.
    EXPECT_NE(run({"diff", "roster.toml", "renamed.toml"})
                  .output.find("\ninputs: 3 differences\n"
                               "  character sorceress: only in the new roster\n"
                               "  character mage: only in the old roster\n"
                               "  fight \"road ambush\": heroes knight, mage -> knight, sorceress\n"
                               "\nchanged: 0 matchups and 1 fight"),
              std::string::npos);
    // The old roster's run supplies the expected set, and the new names are turned back below to
    // be held against the same set: what left under one name must have come back under the other,
    // move for move.
    EXPECT_EQ(keys(d["disappeared"], &fights), with_mage);
    std::set<std::string> sorceress;
    for (const std::string& k : keys(d["appeared"], &fights)) {
        std::string back = k;
        for (std::size_t at; (at = back.find("sorceress")) != std::string::npos;)
            back.replace(at, 9, "mage");
        sorceress.insert(back);
    }
    EXPECT_EQ(sorceress, with_mage);
    // Nothing was added to the set by either list: a fight found under the same name in both
    // rosters belongs under "changed".
    EXPECT_TRUE(fights.empty());

    // The three statuses: 0 for no difference, 1 for some (checked above), 2 for a diff that could
    // not be made, be it for a missing file, a missing argument or a number of hits that is not
    // allowed.
    struct {
        std::vector<std::string> words;
        int exit_code;
        std::string output;
    } const statuses[] = {
        {{"diff", "roster.toml", "roster.toml"},
         0,
         "tarnvale-balance diff: roster.toml -> roster.toml (8 matchups and 1 fight -> 8 "
         "matchups and 1 fight)\nno input and no number shown differs\n"},
        {{"diff", "roster.toml", "missing.toml"}, 2, ""},
        {{"diff", "roster.toml"}, 2, ""},
        {{"diff", "roster.toml", "roster.toml", "--hits", "0"}, 2, ""},
    };
    for (const auto& s : statuses) {
        p = run(s.words);
        EXPECT_EQ(p.exit_code, s.exit_code) << s.words.back() << ": " << p.error;
        EXPECT_EQ(p.output, s.output);
        // Standard error speaks exactly when the status is 2; a diff with nothing to report must
        // not write there.
        EXPECT_EQ(p.error.empty(), s.exit_code != 2);
    }
}

// The numbers in which the plain runs' documents of two rosters differ, with
// the old and the new value, by "ENTRY NUMBER": a matchup as "attacker>defender
// move", a fight as "fight", a fighter's number after its name ("fight knight
// falls"), a round's chance after its round ("fight heroes_win_in 3"; null in
// a fight without that round, where it differs from 0). The knock-out line is
// the first count of hits of "ko" with a chance above 0.
using differences = std::map<std::string, std::pair<json, json>>;

// Both sides of the comparison build their keys here, one from a run's matchups and one from a
// diff's, so they cannot drift apart in form. The weapon is not part of the key, which needs a
// roster where attacker, defender and move name one matchup.
std::string matchup_entry(const json& m) {
    return m["attacker"].get<std::string>() + ">" + m["defender"].get<std::string>() + " " +
           m["move"].get<std::string>();
}

// Flattens a run's document into one object from key to value, so that two runs can be compared
// without following their structure. The key of a fight does not hold the fight's name: a document
// with two fights would overwrite the first with the second. hits chooses which entry of "ko" is
// taken and must lie within the list.
json run_numbers(const json& document, int hits) {
    json numbers = json::object();
    for (const json& m : document["matchups"]) {
        const std::string entry = matchup_entry(m) + " ";
        for (const char* key :
             {"damage_min", "damage_max", "mean", "critical", "defender_max_hp", "hits_to_half"})
            numbers[entry + key] = m[key];
        numbers[entry + "ko"] = m["ko"][hits - 1]["chance"];
        // The value for a matchup that no listed count of hits can end. It has the same two fields
        // as a found one, so it compares with what the diff gives for "knock_out".
        json line = {{"hits", nullptr}, {"chance", "0"}};
        // Chances are exact strings, and a chance of nothing is written "0", so text comparison is
        // enough. With chances 0, 0 and 1/4 the line becomes 3 hits at 1/4, and the later, larger
        // chances are not looked at.
        for (const json& k : m["ko"])
            if (k["chance"] != "0") {
                line = {{"hits", k["hits"]}, {"chance", k["chance"]}};
                break;
            }
        numbers[entry + "knock_out"] = line;
    }
    for (const json& f : document["fights"]) {
        for (const char* key : {"heroes_win", "foes_win", "undecided"})
            numbers[std::string("fight ") + key] = f[key];
        for (const json& fighter : f["fighters"])
            for (const char* key :
                 {"max_hp", "max_ep", "falls", "hp_left_mean", "damage_dealt_mean"})
                numbers["fight " + fighter["name"].get<std::string>() + " " + key] = fighter[key];
        // A number by round gets the round at the end of its key, such as "fight foes_win_in 3".
        // Runs with different round limits thus have different sets of keys, which run_differences
        // has to allow for.
        for (const json& end : f["ends"])
            for (const char* key : {"heroes_win", "foes_win"})
                numbers["fight " + std::string(key) + "_in " + end["round"].dump()] = end[key];
    }
    return numbers;
}

differences run_differences(const json& a, const json& b, int hits) {
    const json old_numbers = run_numbers(a, hits), new_numbers = run_numbers(b, hits);
    differences found;
    // A round one fight does not have: none of its fights end in it.
    const auto no_end = [](const std::string& key, const json& chance) {
        // A round that one fight lacks differs from the other's only if something ended in it. The
        // test is on the key's "_in " and on the text "0", so numbers that have no round are not
        // excused.
        return key.find("_in ") != std::string::npos && chance == "0";
    };
    // Two passes cover both directions: this one finds keys of the old run that changed or are
    // gone, the next finds keys that are new. With rounds cut from 20 to 8, a chance above 0 in
    // round 9 is kept with null as its new value, and a chance of 0 there is passed over.
    for (const auto& [key, value] : old_numbers.items()) {
        const json other = new_numbers.contains(key) ? new_numbers[key] : json(nullptr);
        if (value != other && !(other.is_null() && no_end(key, value))) found[key] = {value, other};
    }
    for (const auto& [key, value] : new_numbers.items())
        if (!old_numbers.contains(key) && !no_end(key, value)) found[key] = {nullptr, value};
    return found;
}

// The same of a diff's document, but for the mean rounds, which the run's
// document does not carry.
differences diff_differences(const json& d, std::set<std::string>* moved) {
    // Fills two results of different grain: found maps full keys, round included, to the old and
    // new values, while moved gathers the keys without rounds.
    differences found;
    for (const json& e : d["changed"]) {
        const std::string entry = e.contains("fight") ? "fight" : matchup_entry(e["matchup"]);
        for (const json& c : e["changes"]) {
            std::string key = entry;
            if (c.contains("fighter")) key += " " + c["fighter"].get<std::string>();
            key += " " + c["number"].get<std::string>();
            // Taken before the round is added, so the changes of foes_win_in in several rounds
            // count as one name here and stay apart in found.
            moved->insert(key);
            if (c.contains("round")) key += " " + c["round"].dump();
            // mean_rounds is left out of found because run_numbers has nothing to set against it;
            // it remains in moved, so that the cases still check that it is listed.
            if (c["number"] != "mean_rounds") found[key] = {c["old"], c["new"]};
        }
    }
    return found;
}

// One number of the roster edited at a time: the inputs the diff lists
// above everything else, the shown numbers that move (a round's chances
// counted once for every round), and the exit status; and the numbers that
// move are exactly those in which the two rosters' own documents differ,
// with the same values. A stat whose max HP moves moves what no headline
// number shows (the max HP of the mage's Firebolt on the knight, alone);
// a number the game stores as it was (a base stat's fraction) moves no
// number and still counts as a difference.
TEST_F(whatif_program, DiffListsTheInputsAndEveryShownNumberAnEditMoves) {
    // The numbers that an edit moves when it changes how the fight goes. The chance of an
    // undecided fight is not among them, nor are the fighters' max HP and max EP, which a case
    // adds where it expects them.
    const std::set<std::string> fight_of_three = {"fight heroes_win",
                                                  "fight foes_win",
                                                  "fight mean_rounds",
                                                  "fight knight falls",
                                                  "fight knight hp_left_mean",
                                                  "fight knight damage_dealt_mean",
                                                  "fight mage falls",
                                                  "fight mage hp_left_mean",
                                                  "fight mage damage_dealt_mean",
                                                  "fight troll falls",
                                                  "fight troll hp_left_mean",
                                                  "fight troll damage_dealt_mean",
                                                  "fight heroes_win_in",
                                                  "fight foes_win_in"};
    // Takes the case's own numbers by value and adds the fight's to them, so fight_of_three stays
    // as it is for the next case.
    const auto with = [&](std::set<std::string> more) {
        more.insert(fight_of_three.begin(), fight_of_three.end());
        return more;
    };
    // The edits come in pairs that separate causes: a cost of 22 for Slash changes the fight while
    // 16 changes nothing shown, and base5 moves the knight's max HP while speed moves its damage.
    // Two cases expect no number to move and still the status 1, because the input itself differs.
    struct {
        const char *what, *anchor, *from, *to;
        std::string input;  // the line under "inputs:"
        std::set<std::string> moved;
        int exit_code;
    } const cases[] = {
        {"a stat whose max HP moves", "name = \"knight\"", "base5 = 14", "base5 = 15",
         "character knight: base5 14 -> 15",
         with({"troll>knight Stomp defender_max_hp", "troll>knight Stomp knock_out",
               "troll>knight Stomp hits_to_half", "mage>knight Firebolt defender_max_hp",
               "fight knight max_hp"}),
         1},
        {"a stat whose max HP does not move", "name = \"knight\"", "speed = 6", "speed = 7",
         "character knight: speed 6 -> 7",
         with({"knight>mage Slash damage_min",  "knight>mage Slash damage_max",
               "knight>mage Slash mean",        "knight>mage Slash critical",
               "knight>mage Slash knock_out",   "knight>mage Jab damage_min",
               "knight>mage Jab damage_max",    "knight>mage Jab mean",
               "knight>mage Jab critical",      "knight>mage Jab knock_out",
               "knight>mage Jab hits_to_half",  "knight>troll Slash damage_min",
               "knight>troll Slash damage_max", "knight>troll Slash mean",
               "knight>troll Slash critical",   "knight>troll Slash knock_out",
               "knight>troll Slash ko",         "knight>troll Jab damage_min",
               "knight>troll Jab damage_max",   "knight>troll Jab mean",
               "knight>troll Jab critical",     "knight>troll Jab hits_to_half"}),
         1},
        {"a move's cost that changes the fight", "name = \"Slash\"", "cost = 15", "cost = 22",
         "move Slash: cost 15 -> 22", fight_of_three, 1},
        {"a move's cost that changes nothing shown",
         "name = \"Slash\"",
         "cost = 15",
         "cost = 16",
         "move Slash: cost 15 -> 16",
         {},
         1},
        {"a fight's rounds",
         "name = \"road ambush\"",
         "rounds = 20",
         "rounds = 8",
         "fight \"road ambush\": rounds 20 -> 8",
         {"fight foes_win", "fight undecided", "fight mean_rounds", "fight mage falls",
          "fight mage hp_left_mean", "fight troll damage_dealt_mean", "fight foes_win_in"},
         1},
        {"a fraction the game drops",
         "name = \"knight\"",
         "base1 = 10",
         "base1 = 10.5",
         "character knight: base1 10 -> 10.5",
         {},
         1},
    };
    // The unedited roster is run once, as it is the old side in every case.
    const json before = document({"roster.toml", "--json"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("edited.toml", edited(roster_, c.anchor, c.from, c.to));
        const finished_program text = run({"diff", "roster.toml", "edited.toml"});
        EXPECT_EQ(text.exit_code, c.exit_code) << text.error;
        // The text has to say "1 difference" in the singular and list the one line. The leading
        // blank line and the heading are matched too, which pins the place of the inputs above the
        // rest.
        EXPECT_NE(text.output.find("\n\ninputs: 1 difference\n  " + c.input + "\n"),
                  std::string::npos)
            << text.output;
        // Holds the sentence to both directions: it must appear when the case expects no number to
        // move and must be missing when one does.
        EXPECT_EQ(text.output.find("no number shown changed") != std::string::npos, c.moved.empty())
            << text.output;
        const finished_program p = run({"diff", "roster.toml", "edited.toml", "--json"});
        ASSERT_EQ(p.exit_code, c.exit_code) << p.error;
        const json d = json::parse(p.output);
        ASSERT_EQ(d["inputs"].size(), 1u) << d["inputs"].dump();
        std::set<std::string> moved;
        const differences shown = diff_differences(d, &moved);
        // The first check compares names with the list written in the case; the second below
        // compares values with two plain runs. A diff that left out a moved number could satisfy
        // neither, and one with a wrong value would fail the second.
        EXPECT_EQ(moved, c.moved);
        // The 5 picks the fifth entry of "ko", the count of hits whose chance the diff lists when
        // no --hits is given. The base1 = 10.5 case gives an empty map on both sides, since the
        // game keeps 10.
        EXPECT_EQ(shown, run_differences(before, document({"edited.toml", "--json"}), 5));
    }
}

// --- Warnings ---------------------------------------------------------------------

// Two characters, a weapon and a move, clean of warnings; each case changes
// one thing.
const char* const clean_roster = R"([[character]]
name = "a"
level = 1
base1 = 5
endurance = 5
base3 = 5
speed = 5
base5 = 5
base6 = 5
weapons = ["w"]

[[character]]
name = "b"
level = 1
base1 = 5
endurance = 5
base3 = 5
speed = 5
base5 = 5
base6 = 5
weapons = ["w"]

[[weapon]]
name = "w"
magnitude = 5

[[move]]
name = "m"
type = 0
magnitude = 2
mastery = [80, 120]
cost = 3
)";

TEST_F(whatif_program, WarnsOfEachNumberADesignerCannotMeanWhereItStands) {
    const std::string clean = clean_roster;
    // Edits the second character: the search starts at the first "b" in quotes, which is its name,
    // so the keys of "a" above are passed over.
    const auto b_as = [&](const std::string& from, const std::string& to) {
        return edited(clean, "\"b\"", from, to);
    };
    const std::string fight = "\n[[fight]]\nname = \"duel\"\nheroes = [\"a\"]\nfoes = [\"b\"]\n";
    // Some cases carry a second edit to bring out one warning alone. For max HP below 0 the
    // character also gets moves = [], and since no fight is appended there, having no moves is not
    // itself warned of. In the sweep 1..2 by 0.5, the middle value 1.5 is the one that loses a
    // fraction, so one line is expected for three values.
    struct {
        const char* what;
        std::string roster;
        std::vector<std::string> options;
        std::string warnings;
    } const cases[] = {
        {"a clean roster", clean + fight, {}, ""},
        {"a move with no mastery range",
         edited(clean, "\"m\"", "mastery = [80, 120]\n", ""),
         {},
         "r.toml:28:8: warning: the move 'm' has no mastery range (0 to 0): every hit does 0 "
         "damage\n"},
        {"a reversed mastery range",
         edited(clean, "\"m\"", "[80, 120]", "[120, 80]"),
         {},
         "r.toml:31:11: warning: the move 'm': its mastery range runs from 120 down to 80: its "
         "lowest end lies above its highest\n"},
        {"max HP at or below 0",
         b_as("level = 1", "level = -1\nmoves = []"),
         {},
         "r.toml:14:9: warning: 'b' has max HP -8 at level -1 (at or below 0: it cannot stand in "
         "a fight, and a hit of 0 damage knocks it out)\n"},
        {"max EP at or below 0 with a move that costs points",
         edited(b_as("level = 1", "level = -1"), "\"b\"", "base5 = 5", "base5 = 0"),
         {},
         "r.toml:14:9: warning: 'b' has max EP -5 at level -1 (at or below 0: it can pay for no "
         "move that costs points)\n"},
        {"a base stat's fraction",
         edited(clean, "\"a\"", "base1 = 5", "base1 = 1.9"),
         {},
         "r.toml:4:9: warning: the character 'a': base1 = 1.9 is stored as 1: the game drops the "
         "fraction\n"},
        {"a mastery's fraction",
         edited(clean, "\"m\"", "[80, 120]", "[80.5, 120]"),
         {},
         "r.toml:31:12: warning: the move 'm': the lowest mastery = 80.5 is stored as 80: the game "
         "drops the fraction\n"},
        {"a swept fraction",
         clean,
         {"--vary", "weapon.w.magnitude=1..2:0.5"},
         "--vary weapon.w.magnitude=1..2:0.5: warning: weapon.w.magnitude = 1.5 is stored as 1: "
         "the game drops the fraction\n"},
        {"a weapon no one fights with",
         clean + "\n[[weapon]]\nname = \"spare\"\nmagnitude = 1\n",
         {},
         "r.toml:35:8: warning: no character fights with the weapon 'spare'\n"},
        {"a move no one fights with",
         edited(edited(clean, "\"a\"", "weapons", "moves = [\"m\"]\nweapons"), "\"b\"", "weapons",
                "moves = [\"m\"]\nweapons") +
             "\n[[move]]\nname = \"spare\"\ntype = 0\nmagnitude = 1\nmastery = [90, 110]\n",
         {},
         "r.toml:37:8: warning: no character fights with the move 'spare'\n"},
        {"a fighter who can afford none of its moves",
         edited(clean, "\"m\"", "cost = 3", "cost = 99") + fight,
         {},
         "r.toml:36:11: warning: 'a' can afford none of its moves when the fight 'duel' starts "
         "(max EP 5): it waits every turn\n"
         "r.toml:37:9: warning: 'b' can afford none of its moves when the fight 'duel' starts "
         "(max EP 5): it waits every turn\n"},
        {"a base stat below 0",
         edited(clean, "\"a\"", "endurance = 5", "endurance = -3"),
         {},
         "r.toml:5:13: warning: the character 'a': endurance -3 is below 0: a base stat below 0 "
         "takes away from every stat worked out from it\n"},
        {"a move's cost below 0",
         edited(clean, "\"m\"", "cost = 3", "cost = -5"),
         {},
         "r.toml:32:8: warning: the move 'm': cost -5 is below 0: using the move adds points to "
         "the pool it is paid from\n"},
        {"a mastery below 0",
         edited(clean, "\"m\"", "[80, 120]", "[-20, 120]"),
         {},
         "r.toml:31:12: warning: the move 'm': the lowest mastery -20 is below 0: a hit whose "
         "damage factor falls below 0 heals whom it strikes\n"},
        {"a mastery range below 0",
         edited(clean, "\"m\"", "[80, 120]", "[-50, -10]"),
         {},
         "r.toml:31:12: warning: the move 'm': the lowest mastery -50 is below 0: a hit whose "
         "damage factor falls below 0 heals whom it strikes\n"
         "r.toml:31:17: warning: the move 'm': the highest mastery -10 is below 0: a hit whose "
         "damage factor falls below 0 heals whom it strikes\n"},
        {"a weapon of magnitude 0",
         edited(clean, "\"w\"", "magnitude = 5", "magnitude = 0"),
         {},
         "r.toml:25:13: warning: the weapon 'w' has magnitude 0: it adds no force to a hit\n"},
        {"a fighter with no moves",
         edited(clean, "\"a\"", "weapons", "moves = []\nweapons") + fight,
         {},
         "r.toml:37:11: warning: 'a' has no moves (moves = []): in the fight 'duel' it waits every "
         "turn\n"},
        {"a matchup whose damage saturates",
         edited(edited(clean, "\"a\"", "base1 = 5", "base1 = 2000000"), "\"w\"", "magnitude = 5",
                "magnitude = 2000000"),
         {"--attacker", "a"},
         "r.toml:2:8: warning: a (1) -> b (1), m, w: the damage saturates (too large for the "
         "game's numbers, it stops at the end of their range)\n"},
    };
    for (const auto& c : cases) {
        // Each case writes the same file name, since the expected warnings begin with it.
        put("r.toml", c.roster);
        std::vector<std::string> words{"r.toml"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const finished_program p = run(words);
        // A warning does not stop the run or change its status: the numbers are still printed,
        // which the next check asks for.
        EXPECT_EQ(p.exit_code, 0) << c.what << ": " << p.error;
        EXPECT_NE(p.output, "") << c.what;
        EXPECT_EQ(p.error, c.warnings) << c.what;
    }
}

// The same warning is followed through two ways of showing it: under --strict as an error on
// standard error that ends the run, and without it as an item in the HTML report.
TEST_F(whatif_program, StrictTurnsWarningsIntoErrorsAndTheReportShowsThemFirst) {
    put("r.toml", edited(clean_roster, "\"a\"", "base1 = 5", "base1 = 1.9"));
    // The %s is not a format here: as replaces it by the word for the kind, so the two forms of
    // the line are known to differ in that word alone.
    const std::string line =
        "r.toml:4:9: %s: the character 'a': base1 = 1.9 is stored as 1: the game drops the "
        "fraction";
    const auto as = [&](const char* kind) {
        // Works on a copy so that line keeps its mark for the next call; replace returns a
        // reference to the copy, and the lambda's return makes a string of its own from it.
        std::string l = line;
        return l.replace(l.find("%s"), 2, kind);
    };
    // The second run asks for JSON and a sweep, whose document is begun before its values are
    // worked out. The empty output shows that --strict stops the run before that beginning.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"r.toml", "--strict"},
          {"r.toml", "--strict", "--json", "--vary", "weapon.w.magnitude=1..3"}}) {
        const finished_program p = run(words);
        EXPECT_EQ(p.exit_code, 2) << p.error;
        EXPECT_EQ(p.output, "");
        // Two lines and nothing else: the warning at its place with "error" for its kind, then the
        // line that says why the run stopped and how many warnings there were.
        EXPECT_EQ(p.error, as("error") + "\ntarnvale-balance: --strict: 1 warning stops the run\n");
    }
    put("clean.toml", clean_roster);
    // Without warnings the option must change nothing, or a clean roster could not be checked with
    // it.
    EXPECT_EQ(run({"clean.toml", "--strict"}).exit_code, 0);

    // A plain run and a sweep are both tried, as each must put the roster's warnings in its page.
    // page.html is overwritten by the second run.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--vary", "weapon.w.magnitude=1..3"}}) {
        std::vector<std::string> words{"r.toml", "--report", "page.html"};
        words.insert(words.end(), extra.begin(), extra.end());
        const finished_program p = run(words);
        EXPECT_EQ(p.exit_code, 0) << p.error;
        const std::string page = read_file((folder_ / "page.html").string());
        const std::size_t warnings = page.find("<section class=\"warnings\">");
        EXPECT_NE(warnings, std::string::npos);
        EXPECT_LT(warnings, page.find("<h2>", warnings + 40)) << "before every other part";
        // The item holds the full line with its place in the roster, worded as on standard error,
        // so a reader of the page alone can find the number.
        EXPECT_NE(page.find("<li>" + as("warning") + "</li>"), std::string::npos);
    }
}

}  // namespace
}  // namespace tarnvale_test
