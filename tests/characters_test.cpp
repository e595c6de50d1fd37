// Characters and derived stats, through the built plug-in.
#include <string>
#include <vector>

#include "support/plugin_fixture.h"

namespace tarnvale_test {
namespace {

class characters : public plugin_test {
  protected:
    // The character of the combat check values.
    var check_character() { return character(10, 12, 8, 6, 14, 9); }

    var stat(const std::string& name, var id, var level) {
        if (name == "stat_critical" || name == "stat_move") return call(name.c_str(), id);
        return call(name.c_str(), id, level);
    }
};

const char* const all_stats[] = {"stat_maxhp", "stat_maxep",      "stat_weaponry", "stat_ether",
                                 "stat_skill", "stat_resistance", "stat_critical", "stat_move"};

TEST_F(characters, EntryReturns630AndBindsTheFourEngineFunctions) {
    EXPECT_EQ(engine.enter_plugin(), 630);
    const std::vector<std::string> expected = {"engine_getscript", "engine_callscript4",
                                               "pan_create", "pan_remove"};
    const std::vector<std::string>& looked_up = engine.looked_up();
    ASSERT_EQ(looked_up.size(), 8u);  // once at load, once again now
    EXPECT_EQ(std::vector<std::string>(looked_up.begin(), looked_up.begin() + 4), expected);
    EXPECT_EQ(std::vector<std::string>(looked_up.begin() + 4, looked_up.end()), expected);
}

TEST_F(characters, IdsFollowRegistrationOrder) {
    EXPECT_EQ(character(1, 1, 1, 1, 1, 1), 0);
    EXPECT_EQ(character(2, 2, 2, 2, 2, 2), 1024);
    EXPECT_EQ(character(3, 3, 3, 3, 3, 3), 2048);
}

TEST_F(characters, CheckValuesAtLevelsFiveAndTwoAndAHalf) {
    const var id = check_character();
    struct {
        double level;
        int expected[8];
    } rows[] = {
        {5.0, {149, 43, 17, 14, 12, 7, 13, 15}},
        {2.5, {76, 21, 8, 7, 6, 3, 13, 15}},
    };
    for (const auto& row : rows)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(stat(all_stats[i], id, V(row.level)), V(row.expected[i]))
                << all_stats[i] << " at level " << row.level;
}

TEST_F(characters, StatsOfAFractionalIdSelectTheWholePart) {
    character(1, 1, 1, 1, 1, 1);
    character(1, 1, 1, 1, 1, 1);
    character(1, 1, 1, 1, 1, 1);
    const var id3 = character(10, 12, 8, 6, 14, 9);
    EXPECT_EQ(id3, V(3));
    EXPECT_EQ(call("stat_maxhp", V(3.7), V(5)), V(149));
    EXPECT_EQ(call("stat_move", V(3.7)), V(15));
}

TEST_F(characters, RegisteredValuesDropTheirFractionTowardMinusInfinity) {
    // base6 7.9 is stored as 7 and speed -0.5 as -1: critical = 3.5 - 1.5 = 2.
    call("stat_register_a", V(0), V(0), V(0));
    const var id = call("stat_register_b", -512, V(0), V(7.9));
    EXPECT_EQ(call("stat_critical", id), V(2));
    EXPECT_EQ(call("stat_move", id), V(-1));  // -1.75 truncates toward zero
}

TEST_F(characters, NegativeResultsTruncateTowardZero) {
    const var id = character(0, 0, 0, 0, 0, -3);
    EXPECT_EQ(call("stat_critical", id), V(-1));  // -1.5
}

TEST_F(characters, ARecordOfZerosHasMaxHpTwoAndZeroElsewhere) {
    const var id = character(0, 0, 0, 0, 0, 0);
    for (double level : {0.0, 1.0, 5.0, 99.0}) {
        EXPECT_EQ(call("stat_maxhp", id, V(level)), V(2)) << level;
        for (int i = 1; i < 8; ++i) EXPECT_EQ(stat(all_stats[i], id, V(level)), 0) << all_stats[i];
    }
}

TEST_F(characters, AtLevelZeroOnlyCriticalAndMoveRemain) {
    const var id = check_character();
    EXPECT_EQ(call("stat_maxhp", id, 0), V(2));
    for (int i = 1; i < 6; ++i) EXPECT_EQ(stat(all_stats[i], id, 0), 0) << all_stats[i];
    EXPECT_EQ(call("stat_critical", id), V(13));
    EXPECT_EQ(call("stat_move", id), V(15));
}

TEST_F(characters, ALevelIsUsedAsA32BitFloat) {
    // ether of base6 284 alone is 284 / 2.25 * L / 5: 413604.98 at L = 16384,
    // 413605.002 at the exact level 16384 + 1/1024, which has no float.
    const var id = character(0, 0, 0, 0, 0, 284);
    EXPECT_EQ(call("stat_ether", id, 16777217), V(413604));
    EXPECT_EQ(call("stat_ether", id, 16777216), V(413604));
    // Below 16384 a level passes unchanged: 16383.75 keeps its fraction.
    // max EP of base6 4: 4 * 16383.75 / 1.5 = 43690 (43688 without it).
    const var id2 = character(0, 0, 0, 0, 0, 4);
    EXPECT_EQ(call("stat_maxep", id2, V(16383.75)), V(43690));
}

TEST_F(characters, TwoFirstHalvesInARowMakeOneCharacter) {
    call("stat_register_a", V(100), V(100), V(100));
    call("stat_register_a", V(10), V(12), V(8));
    EXPECT_EQ(call("stat_register_b", V(6), V(14), V(9)), 0);
    EXPECT_EQ(call("stat_maxhp", 0, V(5)), V(149));
    EXPECT_EQ(character(0, 0, 0, 0, 0, 0), V(1));
}

TEST_F(characters, TwoSecondHalvesInARowMakeTwoCharacters) {
    call("stat_register_a", V(10), V(12), V(8));
    EXPECT_EQ(call("stat_register_b", V(6), V(14), V(9)), 0);
    EXPECT_EQ(call("stat_register_b", V(6), V(14), V(9)), V(1));
    // The second never had a first half: base1, endurance and base3 are zero.
    EXPECT_EQ(call("stat_weaponry", V(1), V(5)), 0);
    EXPECT_EQ(call("stat_maxhp", V(1), V(5)), V(131));  // (38.5 * 5 + 4) / 1.5 = 131
}

TEST_F(characters, ASecondHalfAloneKeepsWhatAnEarlierFirstHalfLeft) {
    // A first half is written into the first free record even if no second
    // half follows; a bare second half then completes that record.
    call("stat_register_a", V(10), V(12), V(8));
    EXPECT_EQ(call("stat_register_b", V(6), V(14), V(9)), 0);
    call("stat_register_a", V(10), V(12), V(8));
    EXPECT_EQ(call("stat_register_b", V(6), V(14), V(9)), V(1));
    EXPECT_EQ(call("stat_maxhp", V(1), V(5)), V(149));
}

// Chosen behaviour for bad input: the table never overflows and a foreign id
// reads as an empty character.
TEST_F(characters, TheTableHolds256CharactersAndRefusesMore) {
    for (int i = 0; i < 256; ++i) ASSERT_EQ(character(i, 0, 0, 0, 0, 0), V(i));
    call("stat_register_a", V(10), V(12), V(8));
    EXPECT_EQ(call("stat_register_b", V(6), V(14), V(9)), V(-1));
    EXPECT_EQ(character(1, 1, 1, 1, 1, 1), V(-1));
    // The last record kept its own stats: move = base1 * 0.5 = 127.5.
    EXPECT_EQ(call("stat_move", V(255)), V(127));
}

TEST_F(characters, IdsOutsideTheTableReadAsZeros) {
    check_character();
    for (var id : {V(-1), V(256), V(100000), V(-2097152)}) {
        EXPECT_EQ(call("stat_maxhp", id, V(5)), V(2)) << id;
        EXPECT_EQ(call("stat_critical", id), 0) << id;
        EXPECT_EQ(call("stat_move", id), 0) << id;
    }
}

TEST_F(characters, StatsTooLargeForAVarSaturate) {
    const var huge = character(2000000, 2000000, 2000000, 2000000, 2000000, 2000000);
    EXPECT_EQ(call("stat_maxhp", huge, V(2000)), V(2097151));
    EXPECT_EQ(call("stat_critical", huge), V(2097151));
    const var low = character(0, 0, 0, -2000000, 0, -2000000);
    EXPECT_EQ(call("stat_critical", low), V(-2097152));
    EXPECT_EQ(call("stat_move", low), V(-2097152));
}

}  // namespace
}  // namespace tarnvale_test
