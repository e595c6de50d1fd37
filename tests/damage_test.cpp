// Damage resolution, the critical flag and the damage log, through the built
// plug-in.
#include <cstdint>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "support/damage_fixture.h"
#include "support/error_reports.h"
#include "support/scratch_folder.h"

namespace tarnvale_test {
namespace {

// The check battle's first attack with a weaponry move, weapon 0, move 2.
const char* const first_account =
    "====== Weapon Values ======\r\n"
    "Calculating damage for weapon ID 0 and move ID 2\r\n"
    "Weapon Magnitude: 10.000000\r\n"
    "Attacker's Skill: 12.000000\r\n"
    "Resulting Weapon Force: 12.400000\r\n"
    "Move Type: 0\r\n"
    "Move Magnitude: 3.000000\r\n"
    "Associated Move Skill: 17.000000\r\n"
    "Resulting Move Force: 54.000000\r\n"
    "Resulting Force: 66.400000\r\n"
    "====== Defense Values ======\r\n"
    "ENDURANCE: 12.000000\r\n"
    "RESISTANCE: 7.000000\r\n"
    "SPEED: 6.000000\r\n"
    "Resulting Defense: 0.480000\r\n"
    "====== Final Result ======\r\n"
    "Raw Damage: 65.920000\r\n"
    "Minimum Factor: 0.800000\r\n"
    "Maximum Factor: 1.200000\r\n"
    "Roll Factor: 0.041041\r\n"
    "Delta: 0.400000\r\n"
    "Final Factor: 0.816416\r\n"
    "Critical %: 13.000000\r\n"
    "Critical Award Factor: 3.000000\r\n"
    "*** ACTUAL DAMAGE ***: 161\r\n";

// Whether this process could take log.txt for writing right now.
bool log_can_be_taken() {
#if defined(_WIN32)
    HANDLE file = CreateFileA("log.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
#else
    const int fd = open("log.txt", O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return locked;
#endif
}

class damage : public battle_test {};

TEST_F(damage, TheFirstWeaponryAttackLeavesTheExampleAccountByteForByte) {
    move_of_type(5);
    move_of_type(5);
    const var cut = move_of_type(0);
    call("log_open");
    EXPECT_EQ(hit(cut), V(161));
    EXPECT_EQ(log_after_unload(), first_account);
}

TEST_F(damage, CheckTableForEachMoveType) {
    struct {
        double type;
        const char* skill;
        const char* move_force;
        const char* force;
        const char* defense;
        const char* raw;
        int damage;
    } rows[] = {
        {0, "17.000000", "54.000000", "66.400000", "0.480000", "65.920000", 161},
        {1, "14.000000", "45.000000", "57.400000", "7.000000", "50.400000", 123},
        {2, "12.000000", "39.000000", "51.400000", "0.600000", "50.800000", 124},
        {5, "0.000000", "3.000000", "15.400000", "0.000000", "15.400000", 37},
    };
    std::vector<var> damages;
    for (const auto& row : rows) {
        SetUp();  // each row is the first attack of a fresh game: the first draw
        call("log_open");
        damages.push_back(hit(move_of_type(row.type)));
        EXPECT_EQ(critical(), V(1));
        const std::vector<account> accounts = parse_log(log_after_unload());
        ASSERT_EQ(accounts.size(), 1u);
        const account& a = accounts[0];
        SCOPED_TRACE(a["Move Type: "]);
        EXPECT_EQ(a["Associated Move Skill: "], row.skill);
        EXPECT_EQ(a["Resulting Move Force: "], row.move_force);
        EXPECT_EQ(a["Resulting Force: "], row.force);
        EXPECT_EQ(a["Resulting Defense: "], row.defense);
        EXPECT_EQ(a["Raw Damage: "], row.raw);
        EXPECT_EQ(a["*** ACTUAL DAMAGE ***: "], std::to_string(row.damage));
        // Every account shows all three defender values whatever the type.
        EXPECT_EQ(a["ENDURANCE: "], "12.000000");
        EXPECT_EQ(a["RESISTANCE: "], "7.000000");
        EXPECT_EQ(a["SPEED: "], "6.000000");
        EXPECT_EQ(damages.back(), V(row.damage));
    }
}

TEST_F(damage, LaterAttacksUseLaterDrawsOfTheSameGenerator) {
    const var cut = move_of_type(0);
    EXPECT_EQ(critical(), 0);  // before any attack
    call("log_open");
    const struct {
        int damage;
        var critical;
        const char* roll;
    } expected[] = {
        {161, V(1), "0.041041"}, {65, 0, "0.467467"}, {61, 0, "0.334334"}, {65, 0, "0.500501"}};
    for (const auto& e : expected) {
        EXPECT_EQ(hit(cut), V(e.damage));
        EXPECT_EQ(critical(), e.critical);
    }
    const std::vector<account> accounts = parse_log(log_after_unload());
    ASSERT_EQ(accounts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(accounts[i].lines.size(), 25u);
        EXPECT_EQ(accounts[i]["Roll Factor: "], expected[i].roll);
        EXPECT_EQ(accounts[i]["Critical Award Factor: "], i == 0 ? "3.000000" : "1.000000");
    }
}

TEST_F(damage, EachThreadHasItsOwnGeneratorStartingAtOne) {
    const var cut = move_of_type(0);
    EXPECT_EQ(hit(cut), V(161));
    EXPECT_EQ(hit(cut), V(65));
    var first_in_thread = 0;
    std::thread other([&] { first_in_thread = hit(cut); });
    other.join();
    EXPECT_EQ(first_in_thread, V(161));
    EXPECT_EQ(hit(cut), V(61));  // this thread's third draw
}

TEST_F(damage, AMoveWithoutMasteryDoesNoDamageButStillRollsForACritical) {
    const var id = call("move_register", standin::arg(engine.make_string("Feint")),
                        standin::arg(engine.make_string("strike")), 0, 0);
    call("log_open");
    EXPECT_EQ(hit(id), 0);
    EXPECT_EQ(critical(), V(1));
    const std::vector<account> accounts = parse_log(log_after_unload());
    ASSERT_EQ(accounts.size(), 1u);
    // A new move has magnitude 1 and the range 0 to 0.
    EXPECT_EQ(accounts[0]["Move Magnitude: "], "1.000000");
    EXPECT_EQ(accounts[0]["Minimum Factor: "], "0.000000");
    EXPECT_EQ(accounts[0]["Final Factor: "], "0.000000");
}

TEST_F(damage, ADefenseAboveTheForceGivesNegativeDamageTruncatedTowardZero) {
    // An ether move of magnitude 0 against a defender of resistance 145
    // ((300 / 9 + 100 * 0.25) * 5 * 0.5): F = 12.4 (the weapon alone),
    // R = -132.6, a factor of exactly 1, and the first roll is critical:
    // -397.8 truncates to -397.
    const var tank = character(0, 0, 300, 0, 0, 100);
    standin::engine_entity* wall = engine.make_entity(tank, V(5));
    const var spell = move_of_type(1, 0, 100, 100);
    call("log_open");
    EXPECT_EQ(hit(wall, attacker, spell, weapon), V(-397));
    const std::vector<account> accounts = parse_log(log_after_unload());
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["Raw Damage: "], "-132.600000");
    EXPECT_EQ(accounts[0]["*** ACTUAL DAMAGE ***: "], "-397");
}

TEST_F(damage, CriticalThresholds) {
    // rating = base6 * 0.5 + speed * 1.5; draw is the attack's place in the
    // thread's sequence: the 1st gives u = 41/999, the 184th u = 1 (999 / 999),
    // the 1774th u = 0.
    struct {
        const char* what;
        int base6;
        int speed;
        int attack;
        bool critical;
    } cases[] = {
        {"rating 5 against the first roll", 10, 0, 1, true},
        {"rating 4 against the first roll", 8, 0, 1, false},
        {"rating 100 at u = 1", 200, 0, 184, true},
        {"rating 99 at u = 1", 198, 0, 184, false},
        {"rating 0 at u = 0", 0, 0, 1774, true},
        {"rating -1 at u = 0", 0, -1, 1774, false},  // -1.5 truncates to -1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // a fresh game: the generator starts again
        const var id = character(0, 0, 0, c.speed, 0, c.base6);
        standin::engine_entity* who = engine.make_entity(id, V(1));
        const var cut = move_of_type(0);
        for (int i = 1; i < c.attack; ++i) hit(defender, who, cut, weapon);
        hit(defender, who, cut, weapon);
        EXPECT_EQ(critical(), c.critical ? V(1) : 0);
    }
}

TEST_F(damage, MasteryBoundsInEitherOrderAndUnknownMoveTypes) {
    call("log_open");
    const var falling = move_of_type(0, 3, 120, 80);  // ff falls from 1.2 toward 0.8
    hit(falling);
    for (double type : {3.0, -1.0}) hit(move_of_type(type));
    const std::vector<account> accounts = parse_log(log_after_unload());
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0]["Delta: "], "-0.400000");
    EXPECT_EQ(accounts[0]["Final Factor: "], "1.183584");
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(accounts[i]["Associated Move Skill: "], "0.000000");
        EXPECT_EQ(accounts[i]["Resulting Move Force: "], "3.000000");
        EXPECT_EQ(accounts[i]["Resulting Defense: "], "0.000000");
    }
    EXPECT_EQ(accounts[1]["Move Type: "], "3");
    EXPECT_EQ(accounts[2]["Move Type: "], "-1");
}

TEST_F(damage, AnAttackerAtLevelZeroFightsWithTheBareWeaponAndMove) {
    standin::engine_entity* novice = engine.make_entity(hero_id, 0);
    call("log_open");
    hit(defender, novice, move_of_type(0), weapon);
    const std::vector<account> accounts = parse_log(log_after_unload());
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["Attacker's Skill: "], "0.000000");
    EXPECT_EQ(accounts[0]["Resulting Weapon Force: "], "10.000000");
    EXPECT_EQ(accounts[0]["Resulting Move Force: "], "3.000000");
    EXPECT_EQ(accounts[0]["Critical %: "], "13.000000");
}

// --- The log's life ------------------------------------------------------------

TEST_F(damage, OpeningTheLogEmptiesAnOlderOne) {
    write_file("log.txt", "an older log\r\n");
    call("log_open");
    EXPECT_EQ(log_after_unload(), "");
}

TEST_F(damage, TheLogIsHeldExclusivelyWhileOpen) {
    call("log_open");
    EXPECT_FALSE(log_can_be_taken());
    engine.unload_plugin();  // the runtime closes the log with the library
    EXPECT_TRUE(log_can_be_taken());
}

// As far as each system holds a file: Windows refuses every other open for
// reading or writing; a POSIX lock is advisory and refuses only another lock.
TEST_F(damage, TheOpenLogRefusesWhatItsSystemRefuses) {
    call("log_open");
#if defined(_WIN32)
    const DWORD accesses[] = {GENERIC_READ, GENERIC_WRITE};
    for (DWORD access : accesses) {
        SCOPED_TRACE(access);
        HANDLE file = CreateFileA("log.txt", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
#else
    const int fd = open("log.txt", O_RDWR);
    ASSERT_GE(fd, 0) << "a program that asks for no lock opens the log";
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_NE(flock(fd, LOCK_SH | LOCK_NB), 0);
    close(fd);
#endif
}

TEST_F(damage, OpeningTheLogAgainKeepsLogging) {
    const var cut = move_of_type(0);
    error_reports reports(engine);
    call("log_open");
    hit(cut);
    call("log_open");  // starts the log afresh rather than failing on our own handle
    EXPECT_EQ(hit(cut), V(65));
    EXPECT_TRUE(reports.take().empty());
    const std::vector<account> accounts = parse_log(log_after_unload());
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["*** ACTUAL DAMAGE ***: "], "65");
}

TEST_F(damage, ALogThatCannotBeOpenedIsReportedAndAttacksGoOn) {
    write_file("log.txt", "held by another program\r\n");
#if defined(_WIN32)
    HANDLE holder = CreateFileA("log.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
#else
    const int holder = open("log.txt", O_WRONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
#endif
    error_reports reports(engine);
    ASSERT_TRUE(reports.watching());
    call("log_open");
    const std::vector<error_report> seen = reports.take();
    ASSERT_EQ(seen.size(), 1u);
    expect_error_report(seen[0], "Could not open log file.");
    // The same damage and flag as with a log, and nothing written.
    EXPECT_EQ(hit(move_of_type(0)), V(161));
    EXPECT_EQ(critical(), V(1));
#if defined(_WIN32)
    CloseHandle(holder);
#else
    close(holder);
#endif
    EXPECT_EQ(log_after_unload(), "held by another program\r\n");
}

TEST_F(damage, AttacksWithoutALogDoTheSameDamage) {
    EXPECT_EQ(hit(move_of_type(0)), V(161));
    EXPECT_EQ(critical(), V(1));
    EXPECT_EQ(hit(move_of_type(0)), V(65));
}

TEST_F(damage, AnAccountSurvivesAnAbruptEndOfTheGame) {
    std::remove("log.txt");
    const finished_program run = run_program(standin::program_folder() + ABRUPT_END_FILE,
                                             {ABRUPT_END_FILE}, scratch_folder().string(), "");
    EXPECT_NE(run.exit_code, 0) << run.error;
    // The same account, with the move registered as id 0 there.
    std::string expected = first_account;
    expected.replace(expected.find("move ID 2"), 9, "move ID 0");
    EXPECT_EQ(read_file("log.txt"), expected);
}

// --- Bad input (chosen behaviour) ----------------------------------------------

TEST_F(damage, NullEntitiesFightAsEmptyCharactersAtLevelZero) {
    const var cut = move_of_type(0);
    call("log_open");
    // An empty attacker: S = K = 0, W = 10, M = 3, F = 13; rating 0 is no
    // critical against the first roll.
    EXPECT_EQ(hit(defender, nullptr, cut, weapon), V(10));  // (13 - 0.48) * 0.8164 = 10.2
    EXPECT_EQ(critical(), 0);
    // No defense against a weaponry move: 66.4 * 0.986987 (second roll) = 65.5.
    EXPECT_EQ(hit(nullptr, attacker, cut, weapon), V(65));
    const std::vector<account> accounts = parse_log(log_after_unload());
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[1]["ENDURANCE: "], "0.000000");
}

TEST_F(damage, ACharacterIdPassedWhereAnEntityGoesFightsAsNoEntity) {
    // A script that passes the character id instead of its entity hands the
    // plug-in a reference below 64 KiB (mapped or not): the same as a null
    // entity (see the test above), never a read of it.
    for (double id : {0.0, 1.0, 63.0}) {
        SCOPED_TRACE(id);
        SetUp();  // a fresh game: the first draw again
        const var cut = move_of_type(0);
        auto* stray = reinterpret_cast<standin::engine_entity*>(static_cast<std::intptr_t>(V(id)));
        EXPECT_EQ(hit(defender, stray, cut, weapon), V(10));
        EXPECT_EQ(hit(stray, attacker, cut, weapon), V(65));
    }
}

// The reference below which nothing is taken as an entity: on Windows the
// system's own floor, and every entity of the stand-in lies above it.
TEST_F(damage, NoEntityOfAnEngineLiesBelow64KiB) {
    constexpr std::uintptr_t floor = 0x10000;
#if defined(_WIN32)
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    EXPECT_GE(reinterpret_cast<std::uintptr_t>(system.lpMinimumApplicationAddress), floor);
#endif
    for (const standin::engine_entity* e : {attacker, defender, engine.make_entity(0, 0)})
        EXPECT_GE(reinterpret_cast<std::uintptr_t>(e), floor);
}

TEST_F(damage, IdsOutsideTheirTablesReadAsEmptyRecords) {
    for (var id : {V(-1), V(256), V(1000000)}) {
        SCOPED_TRACE(id);
        standin::engine_entity* stranger = engine.make_entity(id, V(5));
        // An empty weapon (magnitude 0) and an empty move (magnitude 0,
        // range 0 to 0): no damage.
        EXPECT_EQ(hit(stranger, stranger, id, id), 0);
    }
}

TEST_F(damage, ADamageTooLargeForAVarSaturates) {
    const var giant = character(2000000, 0, 2000000, 0, 0, 0);
    standin::engine_entity* titan = engine.make_entity(giant, V(2000));
    const var smash = move_of_type(0, 2000000, 100, 100);
    const var axe =
        call("weapon_register", standin::arg(engine.make_string("axe.mdl")), V(2000000));
    call("log_open");
    EXPECT_EQ(hit(defender, titan, smash, axe), V(2097151));
    const std::vector<account> accounts = parse_log(log_after_unload());
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["*** ACTUAL DAMAGE ***: "], "2097151");
}

TEST_F(damage, AForceAndADefenseThatCancelLeaveAResidueShownAsZero) {
    // A skill move of magnitude 0: F is the weapon's force alone,
    // Wm * (S / 50 + 1), and D is the defender's speed / 10. Rounded on two
    // different ways, the same decimal leaves a residue of a few units in
    // the last place, either way round; the account shows it as zero with
    // its sign, and the damage truncates to 0.
    struct {
        int attacker_speed;  // the attacker's skill S at level 5
        int weapon_magnitude;
        int defender_speed;
        const char* force;
        const char* raw;
    } rows[] = {
        {3, 5, 53, "5.300000", "0.000000"},      // 5 * 1.06 - 5.3 = 2^-50
        {8, 25, 290, "29.000000", "-0.000000"},  // 25 * 1.16 - 29 = -2^-48
    };
    for (const auto& row : rows) {
        SetUp();
        SCOPED_TRACE(row.force);
        const var striker = character(0, 0, 0, row.attacker_speed, 0, 0);
        const var runner = character(0, 0, 0, row.defender_speed, 0, 0);
        const var blade = call("weapon_register", standin::arg(engine.make_string("blade.mdl")),
                               V(row.weapon_magnitude));
        const var feint = move_of_type(2, 0, 100, 100);
        call("log_open");
        EXPECT_EQ(
            hit(engine.make_entity(runner, V(5)), engine.make_entity(striker, V(5)), feint, blade),
            0);
        const std::vector<account> accounts = parse_log(log_after_unload());
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(accounts[0]["Resulting Force: "], row.force);
        EXPECT_EQ(accounts[0]["Resulting Defense: "], row.force);
        EXPECT_EQ(accounts[0]["Raw Damage: "], row.raw);
        EXPECT_EQ(accounts[0]["*** ACTUAL DAMAGE ***: "], "0");
    }
}

}  // namespace
}  // namespace tarnvale_test
