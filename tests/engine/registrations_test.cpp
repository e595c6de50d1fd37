// The record of what a script registers (standin/registrations.h), kept as
// the plug-in's tables keep it, through a script that strays from the
// demo's tidy order in every way the record has to follow.
#include "standin/registrations.h"

#include <gtest/gtest.h>

#include <string>

#include "script_fixture.h"

namespace tarnvale_test {
namespace {

// Ties the two ends of the test together: the start-up script that the base fixture loads and
// runs, and a registration_record fed with its events as they happen. gtest builds a fresh fixture
// for each test, so a record begins empty and holds one script's registrations.
class registrations : public start_up_script {
  protected:
    // An override replaces the base's SetUp instead of adding to it, so the base's has to be
    // called by name, and before the watch is put on its script.
    void SetUp() override {
        start_up_script::SetUp();
        // The watch is in place before the test body calls load, so the record can follow the
        // script from its first line. The lambda holds this, so events may arrive only while the
        // fixture is alive.
        script.watch([this](const standin::script_event& event) { record.seen(event); });
    }
    // The name given here is the one the roster prints in its heading and before each line number,
    // as in battle.wdl:2, so the expected text has to change with it.
    standin::registration_record record{"battle.wdl"};
};

// One long script is used because the cases lean on each other: which attack came first, which
// goblin the name holds by then, and which ids are already taken. The whole roster is compared as
// one text, so wording, order and column spacing all count.
TEST_F(registrations, AreRecordedAsThePlugInsTablesKeepThem) {
    ASSERT_TRUE(
        load("call stat_register_a 10 12 8\n"           // 1
             "hero = call stat_register_b 6 14 9\n"     // 2
             "call stat_register_a 6 5 3\n"             // 3
             "goblin = call stat_register_b 9 6 2.5\n"  // 4
             "call stat_register_b 1 2 3\n"             // 5: no first half, no name
             "goblin = call stat_register_b 4 4 4\n"    // 6: a second goblin
             "entity hero_body = hero 3\n"              // 7
             "hp = call stat_maxhp hero 5.5\n"          // 8: another level
             "entity goblin_body = goblin 2\n"          // 9
             "sword = call weapon_register \"models/long_sword.mdl\" 10\n"  // 10
             "club = call weapon_register \"club\" 7\n"                     // 11
             "call move_set_mastery 1 50 60\n"  // 12: before move 1 is registered
             "function act\n"                   // 13
             "end\n"                            // 14
             "slash = call move_register \"Slash\" \"act\" 3 0\n"               // 15
             "call move_set_magnitude slash 3\n"                                // 16
             "call move_set_magnitude slash 4\n"                                // 17
             "kick = call move_register \"Kick \\o/\" \"act\" 0 7\n"            // 18
             "call move_set_effect kick \"act\"\n"                              // 19
             "call log_open\n"                                                  // 20
             "damage = call weapon_damage goblin_body hero_body slash sword\n"  // 21
             "axe = call weapon_register \"axes/axe.mdl\" 12\n"  // 22: after the first attack
             "call move_set_mastery slash 80 120\n"              // 23
             "call move_register \"\" \"act\" 1 1\n"             // 24: no name at all
             "call weapon_register \"\" 1\n"))                   // 25
        << reported.at(0);
    EXPECT_EQ(frames_until_end(), 1);
    // Straying from the tidy order is no error: mastery set ahead of its move, a second half
    // without a first and empty names must all pass without a report.
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(
        record.roster_text(),
        "# What battle.wdl registered with the plug-in, recorded by the stand-in engine\n"
        "# as the script ran: a roster that tarnvale-balance reads as it is. Each\n"
        "# kind in the order of its ids; after each value, the script's line\n"
        "# that gave it.\n"
        "\n"
        "[[character]]\n"
        "name = \"hero\"             # battle.wdl:2; its id in hero\n"
        "level = 3                 # battle.wdl:7; also at level 5.5: battle.wdl:8\n"
        "base1 = 10                # battle.wdl:1\n"
        "endurance = 12            # battle.wdl:1\n"
        "base3 = 8                 # battle.wdl:1\n"
        "speed = 6                 # battle.wdl:2\n"
        "base5 = 14                # battle.wdl:2\n"
        "base6 = 9                 # battle.wdl:2\n"
        "moves = [\"Slash\"]         # battle.wdl:21; the moves of its attacks\n"
        "weapons = [\"long sword\"]  # battle.wdl:21; the weapons of its attacks\n"
        "\n"
        "[[character]]\n"
        "name = \"goblin\"  # battle.wdl:4; its id in goblin\n"
        "level = 1        # used at no level by battle.wdl: 1 stands in\n"
        "base1 = 6        # battle.wdl:3\n"
        "endurance = 5    # battle.wdl:3\n"
        "base3 = 3        # battle.wdl:3\n"
        "speed = 9        # battle.wdl:4\n"
        "base5 = 6        # battle.wdl:4\n"
        "base6 = 2.5      # battle.wdl:4\n"
        "moves = []       # no attack of it in battle.wdl\n"
        "weapons = []     # no attack of it in battle.wdl\n"
        "\n"
        "[[character]]\n"
        "name = \"character 3\"  # battle.wdl:5; its id kept in no name\n"
        "level = 1             # used at no level by battle.wdl: 1 stands in\n"
        "base1 = 0             # battle.wdl:5; no stat_register_a before it: 0\n"
        "endurance = 0         # battle.wdl:5; no stat_register_a before it: 0\n"
        "base3 = 0             # battle.wdl:5; no stat_register_a before it: 0\n"
        "speed = 1             # battle.wdl:5\n"
        "base5 = 2             # battle.wdl:5\n"
        "base6 = 3             # battle.wdl:5\n"
        "moves = []            # no attack of it in battle.wdl\n"
        "weapons = []          # no attack of it in battle.wdl\n"
        "\n"
        "[[character]]\n"
        "name = \"goblin (2)\"  # battle.wdl:6; its id in goblin\n"
        "level = 2            # battle.wdl:9\n"
        "base1 = 0            # battle.wdl:6; no stat_register_a before it: 0\n"
        "endurance = 0        # battle.wdl:6; no stat_register_a before it: 0\n"
        "base3 = 0            # battle.wdl:6; no stat_register_a before it: 0\n"
        "speed = 4            # battle.wdl:6\n"
        "base5 = 4            # battle.wdl:6\n"
        "base6 = 4            # battle.wdl:6\n"
        "moves = []           # no attack of it in battle.wdl\n"
        "weapons = []         # no attack of it in battle.wdl\n"
        "\n"
        "[[weapon]]\n"
        "name = \"long sword\"             # battle.wdl:10; its id in sword\n"
        "file = \"models/long_sword.mdl\"  # battle.wdl:10\n"
        "magnitude = 10                  # battle.wdl:10\n"
        "\n"
        "[[weapon]]\n"
        "name = \"club\"  # battle.wdl:11; its id in club\n"
        "file = \"club\"  # battle.wdl:11\n"
        "magnitude = 7  # battle.wdl:11\n"
        "\n"
        "[[weapon]]\n"
        "name = \"axe\"           # battle.wdl:22; its id in axe; registered after the battle "
        "began (its first attack: battle.wdl:21)\n"
        "file = \"axes/axe.mdl\"  # battle.wdl:22\n"
        "magnitude = 12         # battle.wdl:22\n"
        "\n"
        "[[weapon]]\n"
        "name = \"weapon 4\"  # battle.wdl:25; its id kept in no name; registered after the "
        "battle began (its first attack: battle.wdl:21)\n"
        "file = \"\"          # battle.wdl:25\n"
        "magnitude = 1      # battle.wdl:25\n"
        "\n"
        "[[move]]\n"
        "name = \"Slash\"       # battle.wdl:15; its id in slash\n"
        "action = \"act\"       # battle.wdl:15\n"
        "type = 0             # battle.wdl:15; weaponry\n"
        "cost = 3             # battle.wdl:15\n"
        "magnitude = 4        # battle.wdl:17; before: 3 at battle.wdl:16\n"
        "mastery = [80, 120]  # battle.wdl:23; set after the battle began\n"
        "\n"
        "[[move]]\n"
        "name = \"Kick \\\\o/\"  # battle.wdl:18; its id in kick\n"
        "action = \"act\"      # battle.wdl:18\n"
        "type = 7            # battle.wdl:18; plain\n"
        "cost = 0            # battle.wdl:18\n"
        "magnitude = 1       # battle.wdl:18; move_register's own, never set\n"
        "mastery = [50, 60]  # battle.wdl:12\n"
        "effect = \"act\"      # battle.wdl:19\n"
        "\n"
        "[[move]]\n"
        "name = \"move 3\"   # battle.wdl:24; its id kept in no name; registered after the battle "
        "began (its first attack: battle.wdl:21)\n"
        "action = \"act\"    # battle.wdl:24\n"
        "type = 1          # battle.wdl:24; ether\n"
        "cost = 1          # battle.wdl:24\n"
        "magnitude = 1     # battle.wdl:24; move_register's own, never set\n"
        "mastery = [0, 0]  # battle.wdl:24; never set: every hit does 0 damage\n");
}

}  // namespace
}  // namespace tarnvale_test
