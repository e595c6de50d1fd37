// The live page's save: changes written into a roster's text in place,
// each fixture compared with the text a designer would have written by
// hand, and each edited text read back as the roster --set gives.
#include "read/roster_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compute/roster_diff.h"
#include "read/overrides.h"
#include "read/roster_file.h"

namespace tarnvale_test {
namespace {

using namespace tarnvale_balance;

// Every line feed of text as a carriage return and a line feed.
std::string with_crlf(const std::string& text) {
    std::string crlf;
    // Both arms must be std::string, since a literal and a char have no common type to append.
    // Each bare line feed gains one byte: "a\nb" goes from three bytes to four. A text that
    // already holds carriage returns would get a second one, so pass only texts with plain line
    // feeds.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

// A small roster of every kind of table, with comments beside its numbers.
const std::string small_roster = R"(# A troll and a knight.
[[character]]
name = "knight"
level = 5.50   # a fraction of a level counts
base1 = 10
endurance = 12
base3 = 8
speed = 6
base5 = 14
base6 = 9
moves = ["Slash"]
weapons = ["troll club"]

[[character]]
name = "troll"
level = 8
base1 = 14
endurance = 18
base3 = 4
speed = 2
base5 = 20
base6 = 3
moves = [
    "Stomp",  # its only move
]
weapons = ["troll club"]
target = "weakest"

[[weapon]]
name = "troll club"
magnitude = 7  # heavy, and slow
file = "models/troll_club.mdl"

[[move]]
name = "Slash"
type = "weaponry"
magnitude = 3
mastery = [ 80,120 ]  # percent
cost = 15

[[move]]
name = "Stomp"
type = 5
magnitude = 14
mastery = [
    100,  # lowest
    100,  # highest
]
# Stomp costs nothing: its cost is left out.

[[fight]]
name = "road ambush"
heroes = ["knight"]
foes = ["troll"]
)";

// The small roster with each of from replaced by to, in order, each
// after the one before it.
std::string edited(std::string text, const std::vector<std::pair<std::string, std::string>>& e) {
    // Where the next search starts. It only moves forward, so the pairs must be listed in the
    // order their text stands in the roster, whatever the order of the case's sets.
    std::size_t at = 0;
    for (const auto& [from, to] : e) {
        at = text.find(from, at);
        // A pair that is missing or out of order fails the running test by name. ADD_FAILURE is
        // used because the fatal macros return void and cannot stand in a function that returns a
        // string; the half-edited text goes back and the test runs on.
        if (at == std::string::npos) {
            ADD_FAILURE() << "no '" << from << "' in the fixture";
            return text;
        }
        text.replace(at, from.size(), to);
        // Stepping past the new text keeps a later pair from matching it. In the case that adds a
        // target to the knight, the second pair looks for target = "weakest"; without this step it
        // would find the line just inserted for the knight and never reach the troll's.
        at += to.size();
    }
    return text;
}

// A roster of inline tables, one line each, the file ending without a line
// end.
const std::string inline_roster =
    "weapon = [ { name = \"club.v2\", magnitude = 7 }, { name = \"\xC3\x86sir hammer\", magnitude "
    "= 5 } ]\n"
    "move = [{ name = \"Jab\", type = 2, magnitude = 3, mastery = [70, 130] }]\n"
    "character = [\n"
    "  { name = \"imp\", level = 2, base1 = 1, endurance = 2, base3 = 3, speed = 4, base5 = 5, "
    "base6 = 6 },\n"
    "]";

struct edit_case {
    const char* what;
    std::string text;
    // Changes in the form --set takes. A name with a space or a point is quoted, as in
    // weapon."club.v2".magnitude, so that its point is not read as a separator.
    std::vector<std::string> sets;
    // The whole text after the save, compared byte for byte, so spacing, comments and line ends
    // count as much as the values.
    std::string expected;
};

// The cases fix how a value is written as well as where. +1_000 is saved as 1000, and a bare word
// such as first is saved in quotes. A key the table lacks goes on its own line after the table's
// last key, with that key's indent and the file's line end; in an inline table it goes before the
// closing brace, after a comma.
std::vector<edit_case> edit_cases() {
    // edited takes its text by value, so r stays the unedited roster for every case. It ends with
    // the fight table and a line feed, which is why appending "rounds = 3\n" to it adds a key to
    // that fight.
    const std::string r = small_roster;
    return {
        {"a number with a comment beside it",
         r,
         {"weapon.\"troll club\".magnitude=9"},
         edited(r, {{"magnitude = 7  # heavy", "magnitude = 9  # heavy"}})},
        {"a level with a fraction, as written",
         r,
         {"character.knight.level=6.25"},
         edited(r, {{"level = 5.50   #", "level = 6.25   #"}})},
        {"a number written with a plus and an underscore",
         r,
         {"character.troll.endurance=+1_000"},
         edited(r, {{"endurance = 18", "endurance = 1000"}})},
        {"one end of a mastery, inside its range",
         r,
         {"move.Slash.mastery.max=130"},
         edited(r, {{"[ 80,120 ]", "[ 80,130 ]"}})},
        {"a whole mastery range laid out on lines with comments",
         r,
         {"move.Stomp.mastery=[90, 110]"},
         edited(r, {{"    100,  # lowest", "    90,  # lowest"},
                    {"    100,  # highest", "    110,  # highest"}})},
        {"a cost the file leaves out, after the table's last key",
         r,
         {"move.Stomp.cost=4"},
         edited(r, {{"    100,  # highest\n]\n", "    100,  # highest\n]\ncost = 4\n"}})},
        {"rounds left out, at the end of the file",
         r,
         {"fight.\"road ambush\".rounds=3"},
         r + "rounds = 3\n"},
        {"a type given as a word, as another word and as a number",
         r,
         {"move.Slash.type=\"ether\"", "move.Stomp.type=\"skill\""},
         edited(r,
                {{"type = \"weaponry\"", "type = \"ether\""}, {"type = 5", "type = \"skill\""}})},
        {"words: a target replaced, and an order and a target the file leaves out added",
         r,
         {"character.troll.target=first", "fight.\"road ambush\".order=speed",
          "character.knight.target=\"weakest\""},
         edited(r, {{"weapons = [\"troll club\"]\n\n",
                     "weapons = [\"troll club\"]\ntarget = \"weakest\"\n\n"},
                    {"target = \"weakest\"", "target = \"first\""}}) +
             "order = \"speed\"\n"},
        {"several numbers of several tables at once, keys added in the changes' order",
         r,
         {"fight.\"road ambush\".rounds=12", "character.troll.speed=3", "move.Slash.cost=0",
          "move.Stomp.mastery.min=50", "move.Stomp.cost=1"},
         edited(r, {{"speed = 2", "speed = 3"},
                    {"cost = 15", "cost = 0"},
                    {"    100,  # lowest", "    50,  # lowest"},
                    {"    100,  # highest\n]\n", "    100,  # highest\n]\ncost = 1\n"}}) +
             "rounds = 12\n"},
        {"carriage returns and line feeds kept, and a key added with them",
         with_crlf(r),
         {"move.Stomp.cost=4", "character.knight.base1=11"},
         with_crlf(
             edited(r, {{"base1 = 10", "base1 = 11"},
                        {"    100,  # highest\n]\n", "    100,  # highest\n]\ncost = 4\n"}}))},
        {"a byte-order mark before the first line",
         "\xEF\xBB\xBF" + r,
         {"character.knight.endurance=13"},
         "\xEF\xBB\xBF" + edited(r, {{"endurance = 12", "endurance = 13"}})},
        {"a key added to an indented table keeps its indent",
         edited(r, {{"name = \"road ambush\"\nheroes = [\"knight\"]\nfoes = [\"troll\"]\n",
                     "  name = \"road ambush\"\n  heroes = [\"knight\"]\n  foes = [\"troll\"]  "
                     "# the knight alone\n"}}),
         {"fight.\"road ambush\".rounds=5"},
         edited(r, {{"name = \"road ambush\"\nheroes = [\"knight\"]\nfoes = [\"troll\"]\n",
                     "  name = \"road ambush\"\n  heroes = [\"knight\"]\n  foes = [\"troll\"]  "
                     "# the knight alone\n  rounds = 5\n"}})},
        {"inline tables, a quoted name with a point, a name past ASCII before a number on its "
         "line, a file without a last line end",
         inline_roster,
         {"weapon.\"club.v2\".magnitude=8", "move.Jab.cost=2", "move.Jab.mastery.min=75",
          "character.imp.speed=4.5", "weapon.\"\xC3\x86sir hammer\".magnitude=6"},
         "weapon = [ { name = \"club.v2\", magnitude = 8 }, { name = \"\xC3\x86sir hammer\", "
         "magnitude = 6 } ]\n"
         "move = [{ name = \"Jab\", type = 2, magnitude = 3, mastery = [75, 130], cost = 2 }]\n"
         "character = [\n"
         "  { name = \"imp\", level = 2, base1 = 1, endurance = 2, base3 = 3, speed = 4.5, base5 "
         "= 5, base6 = 6 },\n"
         "]"},
    };
}

// Each case is checked twice: as text against the fixture, and as a roster against the one parsed
// with the same changes applied. The second check would catch a fixture that looks right but reads
// back as other values.
TEST(roster_edit, WritesEachChangeWhereTheFileWritesItAndReadsBackAsSetGivesIt) {
    for (const edit_case& c : edit_cases()) {
        // Names the case in any failure below. The checks are not fatal, so one failing case does
        // not hide those after it.
        SCOPED_TRACE(c.what);
        const roster file = parse_roster(c.text, "roster.toml");
        const std::vector<roster_change> changes = read_sets(file, c.sets);
        // The text and the roster must belong together: file was parsed from this same c.text,
        // before any change.
        const std::string saved = edit_roster_text(c.text, file, changes);
        EXPECT_EQ(saved, c.expected);
        // The saved file holds what the page showed: the roster --set gives.
        const roster set = parse_roster(c.text, "roster.toml", changes);
        const roster read_back = parse_roster(saved, "roster.toml");
        // One failure is reported for each differing value, and an empty list passes.
        for (const input_change& d : diff_inputs(set, read_back))
            ADD_FAILURE() << "the saved file differs from --set at " << d.name << " " << d.key;
        // And nothing is edited without a change.
        EXPECT_EQ(edit_roster_text(c.text, file, {}), c.text);
    }
}

// Each value here is well formed enough for read_sets but wrong for its key: a word for a number,
// one end of a range instead of two, an unknown order, and 500 rounds where 100 is the most.
TEST(roster_edit, AValueTheRosterCannotTakeIsRefusedAsSetRefusesIt) {
    const roster file = parse_roster(small_roster, "roster.toml");
    struct {
        std::string set, message;
    } const cases[] = {
        {"weapon.\"troll club\".magnitude=seven",
         "--set weapon.\"troll club\".magnitude=seven: the value must be written as the roster"},
        {"move.Slash.mastery=[80]",
         "--set move.Slash.mastery=[80]: 'mastery' must be a list of two"},
        {"fight.\"road ambush\".order=fast",
         "--set fight.\"road ambush\".order=fast: 'order' must be \"sides\" or \"speed\", found "
         "\"fast\""},
        {"fight.\"road ambush\".rounds=500",
         "--set fight.\"road ambush\".rounds=500: 'rounds' must be a whole number from 1 to 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // This stands outside the try, so an error thrown here would fail the test instead of
        // passing for the refusal expected from edit_roster_text.
        const std::vector<roster_change> changes = read_sets(file, {c.set});
        try {
            (void)edit_roster_text(small_roster, file, changes);
            ADD_FAILURE() << "no error";
        } catch (const roster_error& e) {
            // Only the start of the message is compared, so the wording after it may change
            // freely. A message shorter than expected still fails, because substr then returns
            // just what there is.
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
    }
}

}  // namespace
}  // namespace tarnvale_test
