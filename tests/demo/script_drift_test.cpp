// The script is the source of the numbers: copies of the demo script that
// drift from the demo roster, played and judged as scripts/play plays and
// judges them (scripts/lib/play-folder, then scripts/lib/play-checks), each
// difference named with the script's line and the roster's, the run failed,
// and the odds printed those of the numbers the script registered, as a
// --set run of the same change gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "standin/engine.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;

// Splits at LF as std::getline does: a last line without a newline still counts, a final newline
// adds no empty line after it, and empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares whole lines, so a message with one word more or less does not match. The tests below
// pin the exact wording with it.
bool has_line(const std::string& text, const std::string& line) {
    for (const std::string& l : lines_of(text))
        if (l == line) return true;
    return false;
}

// The chance after "with chance " in a line that begins with start.
std::string chance_after(const std::string& text, const std::string& start) {
    // rfind from position 0 can match only at the start of the line. The first line that begins
    // with start decides, even when it gives no chance.
    for (const std::string& line : lines_of(text))
        if (line.rfind(start, 0) == 0) {
            // "with chance " is 12 characters long, so at + 12 is where the chance begins: "...
            // win this fight with chance 100%" gives "100%". The rest of the line is returned, so
            // anything printed after the chance would show up in the comparison.
            const std::size_t at = line.find("with chance ");
            return at == std::string::npos ? "" : line.substr(at + 12);
        }
    return "";
}

// A fight's chance that the heroes win: in percent, and exactly.
struct odds {
    // Both are kept as the text the balance program prints, so they compare without any
    // floating-point rounding. Two fights can share a percent and still differ in exact.
    std::string percent, exact;
};

// The programs a test runs all have folder_ as their working folder, so a relative name such as
// demo_roster.toml or NAME/registrations.toml means the same file to the play scripts and to the
// balance program.
class script_drift : public ::testing::Test {
  protected:
    // What a failed run left is removed first: fs::copy_file with its default options throws when
    // the target already exists.
    void SetUp() override {
        folder_ = scratch_folder() / "script_drift";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(fs::path(DEMO_FOLDER) / "roster.toml", folder_ / "demo_roster.toml");
        script_ = read_file(std::string(DEMO_FOLDER) + "/tarnvale.wdl");
    }
    void TearDown() override {
        // A failed test keeps its folder, so the edited scripts and their run folders can be
        // looked at.
        if (!HasFailure()) fs::remove_all(folder_);
    }

    // The demo script with each from replaced by its to, played in a run
    // folder of its own; play-checks' run of it.
    finished_program play(const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& edits,
                          const std::vector<std::string>& roster = {"--roster",
                                                                    "demo_roster.toml"}) {
        // The edits go into a copy, so script_ stays the demo's own text for the next case.
        std::string text = script_;
        for (const auto& [from, to] : edits) {
            // Only the first occurrence is replaced, and a later edit searches the text the
            // earlier ones left. A piece the demo script no longer holds fails the test by name
            // instead of playing an unchanged script. EXPECT is used because ASSERT cannot stand
            // in a function that returns a value, hence also the check before replace, which
            // throws on npos.
            const std::size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        write_file((folder_ / (name + ".wdl")).string(), text);
        const std::string bin = standin::program_folder();
        // This step must come first, as play-checks is then given the same run folder. It is
        // expected to succeed for a drifted script too: a difference from the roster is judged
        // only in the second step.
        const finished_program game =
            run_program("/bin/bash",
                        {"bash", std::string(SCRIPTS_FOLDER) + "/play-folder", "linux", bin, name,
                         name + ".wdl"},
                        folder_.string(), "");
        EXPECT_EQ(game.exit_code, 0) << game.error;
        std::vector<std::string> words = {"bash", std::string(SCRIPTS_FOLDER) + "/play-checks",
                                          "linux", bin, name};
        // An empty roster list leaves out --roster altogether, which is how a test plays a script
        // with nothing to hold it against.
        words.insert(words.end(), roster.begin(), roster.end());
        // The exit code is left to the caller: 1 is right for a drifted script, 0 for one that
        // agrees or has no roster.
        return run_program("/bin/bash", words, folder_.string(), "");
    }

    // The demo fight's chance that the heroes win, with these words.
    odds odds_of(std::vector<std::string> words) {
        // The fixed words go in front of the caller's, the program's own name first. --exact asks
        // for the second figure that is read below.
        words.insert(words.begin(), {BALANCE_FILE, "demo_roster.toml", "--fights-only", "--exact"});
        const finished_program p =
            run_program(standin::program_folder() + BALANCE_FILE, words, folder_.string(), "");
        EXPECT_EQ(p.exit_code, 0) << p.error;
        for (const std::string& line : lines_of(p.output))
            if (line.rfind("heroes win", 0) == 0) {
                // "heroes win" is 10 characters long, so the fields start right after it. >> skips
                // the spaces between them and takes the percent first, then the exact chance.
                std::istringstream fields(line.substr(10));
                odds o;
                fields >> o.percent >> o.exact;
                return o;
            }
        return {};
    }
    // With these changes made in the roster.
    odds odds_with(const std::vector<std::string>& sets) {
        std::vector<std::string> words;
        // A change stays one word however many spaces or quotes it holds: move.Slash.mastery=[85,
        // 120] follows its --set as a single element. An empty list gives the odds of the
        // unchanged roster.
        for (const std::string& set : sets) {
            words.push_back("--set");
            words.push_back(set);
        }
        return odds_of(words);
    }

    fs::path folder_;
    std::string script_;
};

// Plays each drifted copy and checks two things: what is said about the differences, and that the
// odds come from the script's numbers. The second is shown by making the same change in the roster
// with --set and comparing the results.
TEST_F(script_drift, EachDifferenceIsNamedWithBothLinesAndTheOddsAreThoseOfTheScript) {
    struct {
        // Also becomes the name of the run folder, so it must differ from case to case. The
        // expected notes spell that folder out, as in one_registration_more, and must follow when
        // it is reworded.
        const char* what;
        std::vector<std::pair<std::string, std::string>> edits;
        // Whole lines of standard error. Their number is checked as well, so a difference missing
        // from this list fails the case.
        std::vector<std::string> differences;
        // Empty where the odds must stay the roster's own: when only an action or a file name
        // differs, or when an entry without its pair is left out or keeps the roster's numbers.
        std::vector<std::string> sets;  // the same change, made in the roster
        std::string note = "";          // of an entry without its pair
    } const cases[] = {
        {"a weapon's magnitude",
         {{"\"models/troll_club.mdl\" 7", "\"models/troll_club.mdl\" 8"}},
         {"tarnvale.wdl:70: weapon 3 (troll_club, \"models/troll_club.mdl\"): magnitude 8, but "
          "demo_roster.toml:71 (\"troll club\") says 7"},
         {"weapon.\"troll club\".magnitude=8"}},
        {"a base stat",
         {{"call stat_register_a 14 18 4", "call stat_register_a 14 20 4"}},
         {"tarnvale.wdl:27: character 3 (troll): endurance 20, but demo_roster.toml:37 "
          "(\"troll\") says 18"},
         {"character.troll.endurance=20"}},
        {"a move's cost and mastery",
         {{"\"Slash\" \"slash_action\" 15 0", "\"Slash\" \"slash_action\" 12 0"},
          {"move_set_mastery slash 80 120", "move_set_mastery slash 85 120"}},
         {"tarnvale.wdl:80: move 1 (slash, \"Slash\"): cost 12, but demo_roster.toml:79 "
          "(\"Slash\") says 15",
          "tarnvale.wdl:82: move 1 (slash, \"Slash\"): mastery [85, 120], but "
          "demo_roster.toml:78 (\"Slash\") says [80, 120]"},
         {"move.Slash.cost=12", "move.Slash.mastery=[85, 120]"}},
        {"a character used at another level",
         {{"troll_body = troll 8", "troll_body = troll 9"},
          {"stat_maxhp troll 8\nep = call stat_maxep troll 8\nresistance = call stat_resistance "
           "troll 8",
           "stat_maxhp troll 9\nep = call stat_maxep troll 9\nresistance = call stat_resistance "
           "troll 9"},
          {"troll_hp = call stat_maxhp troll 8\ntroll_ep = call stat_maxep troll 8",
           "troll_hp = call stat_maxhp troll 9\ntroll_ep = call stat_maxep troll 9"}},
         {"tarnvale.wdl:34: character 3 (troll): level 9, but demo_roster.toml:35 (\"troll\") "
          "says 8"},
         {"character.troll.level=9"}},
        {"a move's action and a weapon's file",
         {{"\"Stomp\" \"stomp_action\"", "\"Stomp\" \"slash_action\""},
          {"\"models/troll_club.mdl\" 7", "\"models/club.mdl\" 7"}},
         {"tarnvale.wdl:70: weapon 3 (troll_club, \"models/club.mdl\"): file \"models/club.mdl\", "
          "but demo_roster.toml:72 (\"troll club\") says \"models/troll_club.mdl\"",
          "tarnvale.wdl:91: move 4 (stomp, \"Stomp\"): action \"slash_action\", but "
          "demo_roster.toml:106 (\"Stomp\") says \"stomp_action\""},
         {}},
        {"one registration more",
         {{"\"models/troll_club.mdl\" 7\n",
           "\"models/troll_club.mdl\" 7\naxe = call weapon_register \"models/axe.mdl\" 12\n"}},
         {"tarnvale.wdl:71: weapon 4 (axe, \"models/axe.mdl\"): registered, but "
          "demo_roster.toml has only 3 weapons"},
         {},
         "tarnvale-balance: --numbers-from one_registration_more/registrations.toml: "
         "tarnvale.wdl's weapon 4 ('axe') has no entry in demo_roster.toml: it is left out"},
        {"one registration less",
         {{"call move_set_mastery stomp 100 100\n", ""}},
         {"tarnvale.wdl:91: move 4 (stomp, \"Stomp\"): mastery [0, 0], but demo_roster.toml:105 "
          "(\"Stomp\") says [100, 100]"},
         {"move.Stomp.mastery=[0, 0]"}},
        {"a move the script does not register",
         {{"stomp = call move_register \"Stomp\" \"stomp_action\" 0 5\n"
           "call move_set_magnitude stomp 14\ncall move_set_mastery stomp 100 100\n",
           "stomp = quick_strike\n"}},
         {"demo_roster.toml:102: move 4 (\"Stomp\"): in the roster, but tarnvale.wdl registers "
          "only 3 moves"},
         {},
         "tarnvale-balance: --numbers-from a_move_the_script_does_not_register/"
         "registrations.toml: demo_roster.toml's move 4 ('Stomp') has no registration in "
         "tarnvale.wdl: it keeps the roster's numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = c.what;
        // "a move's cost and mastery" becomes a_move_s_cost_and_mastery, which can serve as a file
        // name, a word on a command line and a part of the expected messages.
        for (char& ch : name)
            if (ch == ' ' || ch == '\'') ch = '_';
        const finished_program checked = play(name, c.edits);
        EXPECT_EQ(checked.exit_code, 1) << checked.output << checked.error;
        for (const std::string& line : c.differences)
            EXPECT_TRUE(has_line(checked.error, line)) << line << "\nin\n" << checked.error;
        // The reported total must equal the number of lines listed: the cost and mastery case
        // gives "2 differences", a case with one line "1 difference", in the singular.
        const std::size_t n = c.differences.size();
        EXPECT_TRUE(has_line(checked.error,
                             "tarnvale.wdl and demo_roster.toml disagree: " + std::to_string(n) +
                                 (n == 1 ? " difference" : " differences")))
            << checked.error;
        // The verdict must be the last line of standard error, after the details it refers to as
        // "above".
        EXPECT_EQ(lines_of(checked.error).back(),
                  "scripts/play: " + (folder_ / name / "tarnvale.wdl").string() +
                      " disagrees with demo_roster.toml: " + std::to_string(n) +
                      (n == 1 ? " difference" : " differences") +
                      " (above); the odds printed are those of the numbers it registered");
        if (!c.note.empty()) {
            EXPECT_TRUE(has_line(checked.error, c.note)) << checked.error;
        }
        // The odds of the script's numbers: exactly those of the same change
        // in the roster, and scripts/play prints them, in percent.
        const odds changed = odds_with(c.sets), own = odds_with({});
        // The path is relative to folder_, where odds_of runs the program. The file belongs to
        // this case's run folder, so play must have run before.
        const odds registered = odds_of({"--numbers-from", name + "/registrations.toml"});
        // Compared exactly, since a change too small to alter the rounded percent would otherwise
        // go unnoticed.
        EXPECT_EQ(registered.exact, changed.exact);
        EXPECT_EQ(chance_after(checked.output, "Aldric and Mira win this fight"), changed.percent)
            << checked.output;
        // Said apart from the roster's own odds where they differ.
        EXPECT_EQ(
            has_line(checked.output,
                     "  (by the numbers " + (folder_ / name / "tarnvale.wdl").string() +
                         " registered; demo_roster.toml's own numbers give " + own.percent + ")"),
            changed.exact != own.exact)
            << checked.output;
    }
}

TEST_F(script_drift, TheDemoScriptAgreesWithItsRosterAndAnotherWithoutOneIsCheckedAgainstNothing) {
    // With no edits the script played is the demo's own text, so a failure here means the demo
    // script and the demo roster themselves have come apart.
    const finished_program agreed = play("agreed", {});
    EXPECT_EQ(agreed.exit_code, 0) << agreed.error;
    EXPECT_EQ(agreed.error, "");
    EXPECT_TRUE(has_line(agreed.output,
                         "Script and roster:      tarnvale.wdl registers what demo_roster.toml "
                         "holds: 4 characters, 3 weapons and 4 moves, number for number"))
        << agreed.output;
    EXPECT_EQ(chance_after(agreed.output, "Aldric and Mira win this fight"), odds_with({}).percent);
    // The line that sets the roster's odds apart belongs only to runs where the two differ.
    EXPECT_EQ(agreed.output.find("own numbers give"), std::string::npos);
    EXPECT_NE(agreed.output.find("every account matches the roster"), std::string::npos);

    // The same edit fails with exit code 1 in the first drift case. Here, with no roster named, it
    // passes, and the output has to say that nothing was checked.
    const finished_program alone =
        play("alone", {{"\"models/troll_club.mdl\" 7", "\"models/troll_club.mdl\" 8"}}, {});
    EXPECT_EQ(alone.exit_code, 0) << alone.error;
    EXPECT_TRUE(has_line(alone.output,
                         "No roster to hold " + (folder_ / "alone" / "tarnvale.wdl").string() +
                             " against (scripts/play --roster ROSTER gives one): nothing checks"))
        << alone.output;
    // The fight comes from the roster, so without one there are no odds to print.
    EXPECT_EQ(alone.output.find("win this fight"), std::string::npos);
}

TEST_F(script_drift, EachFightOfTheRosterHasItsOddsAndARosterWithoutOneNone) {
    const std::string roster = read_file((folder_ / "demo_roster.toml").string());
    // A [[fight]] header in TOML adds one more entry to the list of fights, so it can simply be
    // appended. The leading newline keeps it off the roster's last line.
    write_file((folder_ / "two_fights.toml").string(),
               roster +
                   "\n[[fight]]\nname = \"rematch\"\nheroes = [\"aldric\"]\nfoes = "
                   "[\"goblin\"]\n");
    // With two fights the odds are told apart by the fight's name, where a single one is called
    // "this fight". The verb follows the number of heroes: "Aldric wins", "Aldric and Mira win".
    const finished_program two = play("two", {}, {"--roster", "two_fights.toml"});
    EXPECT_EQ(two.exit_code, 0) << two.error;
    EXPECT_TRUE(has_line(
        two.output, "Aldric and Mira win \"demo battle\" with chance " + odds_with({}).percent))
        << two.output;
    EXPECT_TRUE(has_line(two.output, "Aldric wins \"rematch\" with chance 100%")) << two.output;

    // Cuts the roster at the comment that stands before its fight and keeps what comes earlier. If
    // that comment were reworded, find would give npos, substr would keep the whole roster, and
    // the check for "has no fight" below would fail.
    write_file((folder_ / "no_fight.toml").string(),
               roster.substr(0, roster.find("# Heroes first each round")));
    const finished_program none = play("none", {}, {"--roster", "no_fight.toml"});
    EXPECT_EQ(none.exit_code, 0) << none.error;
    EXPECT_TRUE(has_line(none.output, "no_fight.toml has no fight: no odds to print."))
        << none.output;
}

}  // namespace
}  // namespace tarnvale_test
