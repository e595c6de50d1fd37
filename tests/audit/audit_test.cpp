// tarnvale-balance audit: the built program on damage logs that the built
// plug-in wrote through the stand-in engine (the demo's, and a random
// roster's), on a table of corrupted logs, on logs with attacks taken out;
// the statistics on cases worked out by hand; the room it keeps for a
// match of each account; and the rules library's resolution from an
// account's numbers against the one from the records. The 64-bit builds
// have no plug-in: they audit the demo's log, and the logs the plug-in
// writes are audited by the 32-bit suites (and the 64-bit program's audits
// held to the 32-bit one's by tests/balance/cross_target_test.cpp).
#include "compute/audit/audit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "brannock_rules/attack.h"
#include "brannock_rules/number_text.h"
#include "compute/audit/significance.h"
#include "compute/odds.h"
#include "compute/roster.h"
#include "compute/tool_error.h"
#include "read/roster_file.h"
#include "show/number_text.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/xml_check.h"
#if TESTS_HOST_THE_PLUGIN
#include "support/plugin_fixture.h"
#endif

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace tarnvale_balance;

// --- The resolution from an account's numbers --------------------------------

bool same_bits(double a, double b) {
    // Compares the bytes, because == takes 0.0 and -0.0 for equal and finds a NaN unequal to
    // itself.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(numbers_resolution, IsTheRecordsResolutionBitForBit) {
    const brannock::character_record hero{10, 12, 8, 6, 14, 9}, troll{14, 18, 4, 2, 20, 3};
    std::mt19937 random(7);
    for (int type : {0, 1, 2, 5, -1}) {
        for (int trial = 0; trial < 50; ++trial) {
            const brannock::attack a{trial % 2 ? hero : troll,
                                     static_cast<float>(random() % 80) / 4,
                                     trial % 3 ? troll : hero,
                                     static_cast<float>(random() % 80) / 4,
                                     static_cast<int>(random() % 40) - 5,
                                     type,
                                     static_cast<int>(random() % 12),
                                     static_cast<int>(random() % 150),
                                     static_cast<int>(random() % 150),
                                     static_cast<int>(random() % 32768)};
            brannock::attack_result from_records = brannock::prepare_attack(a);
            // What an account shows: the stats' values, the move skill as K.
            brannock::attack_result from_numbers = brannock::prepare_numbers(
                {a.weapon_magnitude, from_records.attacker_skill, a.move_type, a.move_magnitude,
                 type == 0 || type == 1 ? from_records.move_skill : 0.0, a.defender.endurance,
                 from_records.defender_resistance, a.defender.speed, a.mastery_min, a.mastery_max,
                 from_records.critical_rating});
            brannock::finish_attack(from_records, a.draw);
            brannock::finish_attack(from_numbers, a.draw);
            const double xs[] = {
                from_records.weapon_magnitude, from_records.weapon_force, from_records.move_skill,
                from_records.move_force,       from_records.force,        from_records.defense,
                from_records.raw_damage,       from_records.delta,        from_records.final_factor,
                from_records.award_factor};
            const double ys[] = {
                from_numbers.weapon_magnitude, from_numbers.weapon_force, from_numbers.move_skill,
                from_numbers.move_force,       from_numbers.force,        from_numbers.defense,
                from_numbers.raw_damage,       from_numbers.delta,        from_numbers.final_factor,
                from_numbers.award_factor};
            for (std::size_t i = 0; i < std::size(xs); ++i)
                ASSERT_TRUE(same_bits(xs[i], ys[i])) << "type " << type << ", quantity " << i;
            ASSERT_EQ(from_records.damage, from_numbers.damage);
            ASSERT_EQ(from_records.critical, from_numbers.critical);
        }
    }
}

#if TESTS_HOST_THE_PLUGIN
// --- Logs the built plug-in writes --------------------------------------------

// A roster as TOML, and the same roster registered with the plug-in in its
// order, so that ids are the roster's indexes.
class plugin_log : public plugin_test {
  protected:
    void register_roster(const std::string& toml) {
        r_ = parse_roster(toml, "roster.toml");
        // The same text goes to disk, so that the audit can be given as its roster exactly what
        // the plug-in was given.
        write_file("roster.toml", toml);
        engine.define_function("strike", [] {});
        call("log_open");
        for (const tarnvale_balance::character& c : r_.characters) {
            call("stat_register_a", V(c.record.base1), V(c.record.endurance), V(c.record.base3));
            // A character takes two calls, three stats in each, and it is the second one that
            // returns the id.
            const var id =
                call("stat_register_b", V(c.record.speed), V(c.record.base5), V(c.record.base6));
            // Pushed in roster order, so that attack can find a body by its character's index.
            bodies_.push_back(engine.make_entity(id, c.level.value));
        }
        for (const tarnvale_balance::weapon& w : r_.weapons)
            call("weapon_register", standin::arg(engine.make_string(w.name)), V(w.magnitude));
        for (const tarnvale_balance::move& m : r_.moves) {
            const var id = call("move_register", standin::arg(engine.make_string(m.name)),
                                standin::arg(engine.make_string("strike")), 0, V(m.type));
            call("move_set_magnitude", id, V(m.magnitude));
            call("move_set_mastery", id, V(m.mastery_min), V(m.mastery_max));
        }
    }

    void attack(int attacker, int defender, int move, int weapon) {
        // The call takes the defender before the attacker, the reverse of this method's own
        // parameters.
        call("weapon_damage", standin::arg(bodies_[defender]), standin::arg(bodies_[attacker]),
             V(move), V(weapon));
    }

    // Attacks of every character on another, with its own moves and weapons.
    void fight(int attacks, std::mt19937& random) {
        const int n = static_cast<int>(r_.characters.size());
        for (int i = 0; i < attacks; ++i) {
            const int a = static_cast<int>(random() % n);
            // d is a moved on by 1 to n - 1 places, so nobody attacks himself: with n = 4, a = 3
            // and a remainder of 2, d = 6 % 4 = 2. The divisor n - 1 means that the roster needs
            // at least two characters.
            const int d = (a + 1 + static_cast<int>(random() % (n - 1))) % n;
            const tarnvale_balance::character& c = r_.characters[a];
            // The sizes of the two lists are divisors, so neither may be empty. A roster that
            // names no moves or weapons for a character depends on parse_roster to fill them in.
            attack(a, d, c.moves[random() % c.moves.size()],
                   c.weapons[random() % c.weapons.size()]);
        }
    }

    std::string log_written() {
        // The log is read once the plug-in is gone and can add nothing more, so the attacks of a
        // test must come before this call.
        engine.unload_plugin();
        return read_file("log.txt");
    }

    roster r_;
    std::vector<standin::engine_entity*> bodies_;
};

// A roster's numbers spread wide: negative stats, fractional levels, every
// kind of move, reversed masteries.
std::string random_roster(std::mt19937& random) {
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
    std::ostringstream t;
    const int characters = pick(3, 7), weapons = pick(1, 4), moves = pick(2, 6);
    for (int c = 0; c < characters; ++c) {
        t << "[[character]]\nname = \"c" << c << "\"\nlevel = " << pick(1, 30) << "."
          << pick(0, 3) * 25 << "\n";
        for (const char* stat : {"base1", "endurance", "base3", "speed", "base5", "base6"})
            t << stat << " = " << pick(-4, 40) << "\n";
    }
    for (int w = 0; w < weapons; ++w)
        t << "[[weapon]]\nname = \"w" << w << "\"\nmagnitude = " << pick(-2, 30) << "\n";
    const int types[] = {0, 1, 2, 5, -3};
    for (int m = 0; m < moves; ++m)
        t << "[[move]]\nname = \"m" << m << "\"\ntype = " << types[m % 5]
          << "\nmagnitude = " << pick(0, 9) << "\nmastery = [" << pick(40, 120) << ", "
          << pick(40, 160) << "]\n";
    return t.str();
}
#endif  // TESTS_HOST_THE_PLUGIN

// Counts the heading that opens an account. This gives the tests a count of their own to hold
// against the audit's. The search goes on from at + 1, since from at it would find the same
// heading again.
int accounts_in(const std::string& log) {
    int n = 0;
    for (std::size_t at = log.find("====== Weapon Values"); at != std::string::npos;
         at = log.find("====== Weapon Values", at + 1))
        ++n;
    return n;
}

// document is null after a text run and after exit code 2, so a test may look into it only when it
// asked for JSON and the audit got as far as reading the log.
struct audit_run {
    int exit_code = -1;
    json document;
    std::string output, error;
};

audit_run run_audit(const std::vector<std::string>& words, bool as_json = true) {
    std::vector<std::string> line = {BALANCE_FILE, "audit"};
    line.insert(line.end(), words.begin(), words.end());
    if (as_json) line.push_back("--json");
    const finished_program p =
        run_program(program_folder() + BALANCE_FILE, line, scratch_folder().string(), "");
    audit_run run{p.exit_code, nullptr, p.output, p.error};
    if (as_json && p.exit_code != 2) run.document = json::parse(p.output);
    return run;
}

// A log the rules explain, matched to its roster and found at the start of
// the generator, account for account.
void expect_clean(const audit_run& run, int accounts) {
    const json& d = run.document;
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(d["accounts"], accounts);
    EXPECT_EQ(d["complete"], true);
    EXPECT_EQ(d["follow_rules"], accounts);
    EXPECT_EQ(d["error_count"], 0);
    EXPECT_EQ(d["mismatch_count"], 0);
    EXPECT_EQ(d["unmatched"], 0);
    ASSERT_EQ(d["matches"].size(), static_cast<std::size_t>(accounts));
    for (int i = 0; i < accounts; ++i) {
        const json& m = d["matches"][i];
        EXPECT_EQ(m["account"], i + 1);
        EXPECT_EQ(m["matches"], true) << m.dump();
        EXPECT_EQ(m["weapon"]["agrees"], true);
        EXPECT_EQ(m["move"]["agrees"], true);
        EXPECT_FALSE(m["attackers"].empty());
        EXPECT_FALSE(m["defenders"].empty());
    }
    const json& l = d["located"];
    ASSERT_TRUE(l.is_object()) << d.dump();
    EXPECT_EQ(l["first_attack"], 1);
    EXPECT_EQ(l["last_attack"], accounts);
    EXPECT_TRUE(l["gaps"].empty());
    EXPECT_TRUE(l["unplaced"].empty());
    EXPECT_EQ(l["states_that_fit"], 1);
}

#if TESTS_HOST_THE_PLUGIN
class audit_of_plugin_log : public plugin_log {};

class random_roster_log : public plugin_log, public ::testing::WithParamInterface<unsigned> {};

TEST_P(random_roster_log, FollowsTheRulesMatchesItsRosterAndStartsANewGame) {
    // One generator drives the roster, the number of attacks and the attacks, so the seed settles
    // the whole log. A further draw anywhere changes what follows it.
    std::mt19937 random(GetParam());
    register_roster(random_roster(random));
    // Gives 150 to 249 attacks.
    const int attacks = 150 + static_cast<int>(random() % 100);
    fight(attacks, random);
    const std::string log = log_written();
    write_file("random_log.txt", log);
    // If an attack had written no account or two, expect_clean would compare the audit with a
    // wrong number, so this is settled first.
    ASSERT_EQ(accounts_in(log), attacks);
    expect_clean(run_audit({"random_log.txt", "--roster", "roster.toml", "--locate"}), attacks);
}

INSTANTIATE_TEST_SUITE_P(seeds, random_roster_log, ::testing::Values(1u, 2u, 3u));
#endif  // TESTS_HOST_THE_PLUGIN

TEST(audit_of_demo, FollowsTheRulesMatchesTheDemoRosterAndStartsANewGame) {
    const std::string log = read_file(std::string(DEMO_FOLDER) + "/expected_log.txt");
    write_file("demo_log.txt", log);
    write_file("demo_roster.toml", read_file(std::string(DEMO_FOLDER) + "/roster.toml"));
    const int accounts = accounts_in(log);
    ASSERT_GT(accounts, 0);
    expect_clean(run_audit({"demo_log.txt", "--roster", "demo_roster.toml", "--locate"}), accounts);
    // The summary ends in the verdict that scripts/play prints.
    const audit_run text =
        run_audit({"demo_log.txt", "--roster", "demo_roster.toml", "--locate"}, false);
    EXPECT_EQ(text.exit_code, 0);
    const std::string n = std::to_string(accounts);
    EXPECT_NE(text.output.find("\n" + n + " accounts, all follow the rules; attacks 1 to " + n +
                               " of a new game; every account matches the roster\n"),
              std::string::npos)
        << text.output;
}

#if TESTS_HOST_THE_PLUGIN
// --- Corrupted logs -----------------------------------------------------------

// The base of the corrupted logs: the attacks of tests/audit/table_roster.toml.

// The table's log: attack n (from 1) by character (n - 1) % 4 with move
// (n - 1) % 4, so the move types run 0, 1, 2, 5.
constexpr int table_accounts = 20;

// The log's line of line l of account n, both from 1.
constexpr int at(int account, int line) {
    // An account has 25 lines, so at(2, 3) is 25 + 3 = 28. This holds while no line before it has
    // been put in or taken out.
    return (account - 1) * 25 + line;
}

std::string& line_of(std::vector<std::string>& lines, int account, int line) {
    // at counts from 1 and the vector from 0. The reference is lost as soon as lines are inserted
    // or erased.
    return lines[at(account, line) - 1];
}

class corrupted_logs : public plugin_log {
  public:
    void SetUp() override {
        plugin_log::SetUp();
        register_roster(read_file(std::string(AUDIT_FOLDER) + "/table_roster.toml"));
        // The cases below pick their accounts by this pattern: account 6 comes from i = 5 and uses
        // move 1, account 7 uses move 2. Another pattern would put other kinds of move under them.
        for (int i = 0; i < table_accounts; ++i) attack(i % 4, (i + 1) % 4, i % 4, i % 2);
        const std::string log = log_written();
        std::size_t start = 0;
        // Splits at CR LF and leaves it out of the stored line. Text after the last CR LF would be
        // dropped.
        for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines_.push_back(log.substr(start, end - start));
    }
    // Undoes the split in SetUp by giving each line its CR LF back, the last one included.
    std::string joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        return text;
    }
    std::string& line(int account, int l) { return line_of(lines_, account, l); }
    std::vector<std::string> lines_;
};

// Changes one digit of a number's text: the last, or the first with first.
std::string digit_changed(std::string line, bool first = false) {
    // The first digit is looked for after ": ", so that a digit in the line's label is passed
    // over. The line must contain a digit, since the result is used as an index unchecked.
    const std::size_t at =
        first ? line.find_first_of("0123456789", line.find(": ")) : line.find_last_of("0123456789");
    // A 9 becomes 8 rather than 10, so the text keeps its length: 129 turns into 128, and 124 into
    // 125.
    line[at] = line[at] == '9' ? '8' : static_cast<char>(line[at] + 1);
    return line;
}

// Every finding of an audit: (line, what) from errors, mismatches, roster
// differences and the generator's gaps.
std::set<std::pair<int, std::string>> findings(const json& d) {
    // Being a set, this merges findings of the same kind on the same line.
    std::set<std::pair<int, std::string>> f;
    for (const json& e : d["errors"]) f.insert({e["line"].get<int>(), "error"});
    for (const json& m : d["mismatches"]) f.insert({m["line"].get<int>(), "mismatch"});
    for (const json& m : d["matches"])
        for (const json& x : m["differences"]) f.insert({x["line"].get<int>(), "roster"});
    if (d["located"].is_object()) {
        // A gap is reported by account and has no line. The minus keeps its number apart from the
        // line numbers of the other findings.
        for (const json& g : d["located"]["gaps"])
            f.insert({-g["after_account"].get<int>(), "gap"});
        for (const json& u : d["located"]["unplaced"]) f.insert({u["line"].get<int>(), "unplaced"});
    }
    return f;
}

TEST_F(corrupted_logs, EachFaultIsFoundAtItsAccountAndLineAndNothingElse) {
    using lines = std::vector<std::string>&;
    struct fault_case {
        const char* what;
        int account, line;  // where it is found, line in the log
        const char* kind;
        std::function<void(lines)> corrupt;
    };
    // A digit changed: the first of the number, or the last.
    const auto digit = [](int account, int line, bool first) {
        // Copies account, line and first, because the function runs long after digit has returned.
        return [=](lines l) {
            line_of(l, account, line) = digit_changed(line_of(l, account, line), first);
        };
    };
    const std::vector<fault_case> cases = {
        {"a weapon magnitude", 2, at(2, 3), "mismatch", digit(2, 3, true)},
        {"a skill move's attacker skill", 7, at(7, 4), "mismatch", digit(7, 4, true)},
        {"a move type", 5, at(5, 6), "mismatch", digit(5, 6, false)},
        {"an ether move's resistance", 6, at(6, 13), "mismatch", digit(6, 13, true)},
        {"a force", 3, at(3, 10), "mismatch", digit(3, 10, false)},
        {"a roll that is no k/999", 9, at(9, 20), "mismatch", digit(9, 20, false)},
        {"a final factor", 10, at(10, 22), "mismatch", digit(10, 22, false)},
        {"a damage", 11, at(11, 25), "mismatch", digit(11, 25, false)},
        {"a weapon id, against the roster", 12, at(12, 2), "roster",
         [](lines l) {
             // The weapon id ends just before " and". Account 12 was fought with weapon 11 % 2 =
             // 1. With 3 in its place the account's own numbers still agree with each other, so
             // the roster alone can show the fault.
             std::string& text = line_of(l, 12, 2);
             text[text.find(" and") - 1] = '3';
         }},
        {"a heading", 4, at(4, 11), "error", [](lines l) { line_of(l, 4, 11)[7] = 'd'; }},
        {"two lines swapped", 8, at(8, 17), "error",
         [](lines l) { std::swap(line_of(l, 8, 17), line_of(l, 8, 18)); }},
        {"an account cut short inside the log", 13, at(13, 15), "error",
         [](lines l) { l.erase(l.begin() + at(13, 15) - 1, l.begin() + at(14, 1) - 1); }},
        {"CR LF lost", 15, at(15, 7), "error",
         [](lines l) {
             line_of(l, 15, 7) += "\n" + line_of(l, 15, 8);
             l.erase(l.begin() + at(15, 8) - 1);
         }},
        {"a foreign line", 16, at(16, 9) + 1, "error",
         [](lines l) { l.insert(l.begin() + at(16, 9), "Boss phase two begins"); }},
        {"a byte that is not UTF-8", 17, at(17, 14), "error",
         [](lines l) { line_of(l, 17, 14)[2] = '\xFF'; }},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a fresh copy, so that no case sees the damage done by an earlier one.
        std::vector<std::string> corrupted = lines_;
        c.corrupt(corrupted);
        write_file("corrupted.txt", joined(corrupted));
        const audit_run run = run_audit({"corrupted.txt", "--roster", "roster.toml", "--locate"});
        EXPECT_EQ(run.exit_code, 1);
        const auto found = findings(run.document);
        // The set must hold this one pair and nothing more. As the run uses --locate, this also
        // demands that a spoiled account opens no gap in the generator's sequence.
        EXPECT_EQ(found, (std::set<std::pair<int, std::string>>{{c.line, c.kind}}))
            << run.document.dump();
        const std::string kind = c.kind;
        // errors and mismatches hold a single entry here, while matches has one per account and
        // must be indexed by it.
        const json& where = kind == "error"      ? run.document["errors"][0]
                            : kind == "mismatch" ? run.document["mismatches"][0]
                                                 : run.document["matches"][c.account - 1];
        EXPECT_EQ(where["account"], c.account);
        // The summary names the same place at the start of a line.
        const audit_run text = run_audit({"corrupted.txt", "--roster", "roster.toml"}, false);
        // The line break put in front lets a finding in the very first line of the output match as
        // well.
        EXPECT_NE(("\n" + text.output)
                      .find("\ncorrupted.txt:" + std::to_string(c.line) + ": account " +
                            std::to_string(c.account) + ": "),
                  std::string::npos)
            << text.output;
    }
}

TEST_F(corrupted_logs, AMismatchGivesTheTextFoundAndTheTextTheRulesGive) {
    // A copy, since the next statement changes the line through the reference that line returns.
    const std::string right = line(2, 3);
    line(2, 3) = digit_changed(line(2, 3), true);
    write_file("corrupted.txt", joined(lines_));
    const audit_run run = run_audit({"corrupted.txt"});
    ASSERT_EQ(run.document["mismatches"].size(), 1u);
    EXPECT_EQ(run.document["mismatches"][0]["found"], line(2, 3));
    EXPECT_EQ(run.document["mismatches"][0]["expected"], right);
}

TEST_F(corrupted_logs, ACutLastAccountIsReportedNotAnError) {
    // 20 accounts have 500 lines. The 490 left are 19 whole accounts, 475 lines, and 15 lines of
    // the twentieth, which still counts as an account.
    lines_.resize(lines_.size() - 10);
    // Has no line end, so it must show up as part of a line and not as a sixteenth whole one.
    std::string text = joined(lines_) + "====== Fin";  // and part of a line
    write_file("cut.txt", text);
    const audit_run run = run_audit({"cut.txt", "--roster", "roster.toml", "--locate"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.document["accounts"], table_accounts);
    EXPECT_EQ(run.document["complete"], false);
    EXPECT_EQ(run.document["cut_account"]["account"], table_accounts);
    EXPECT_EQ(run.document["cut_account"]["whole_lines"], 15);
    EXPECT_EQ(run.document["cut_account"]["part_of_a_line"], true);
    EXPECT_TRUE(findings(run.document).empty()) << run.document.dump();
}

// A last line whose CR is there is whole, its LF alone missing: the log's
// accounts are complete. Cut one byte more, the last line may have lost
// any of its digits: the account is cut short, and said so. Neither is an
// error; in a log whose lines end in LF alone, a last CR is one.
TEST_F(corrupted_logs, ALastLineWithoutItsLineFeedIsWholeWithItsCarriageReturn) {
    const std::string log = joined(lines_);
    std::string bare_last_cr;
    for (const std::string& l : lines_) bare_last_cr += l + "\n";
    bare_last_cr.back() = '\r';
    struct {
        const char* what;
        std::string text;
        bool complete;
        int errors, follow_rules;
    } const cases[] = {
        {"CR LF", log, true, 0, table_accounts},
        {"CR and no LF", log.substr(0, log.size() - 1), true, 0, table_accounts},
        {"neither", log.substr(0, log.size() - 2), false, 0, table_accounts - 1},
        {"CR after lines of LF alone", bare_last_cr, true, 1, table_accounts - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("ends.txt", c.text);
        const audit_run run = run_audit({"ends.txt", "--roster", "roster.toml", "--locate"});
        EXPECT_EQ(run.exit_code, c.errors ? 1 : 0) << run.output;
        EXPECT_EQ(run.document["accounts"], table_accounts);
        EXPECT_EQ(run.document["complete"], c.complete);
        EXPECT_EQ(run.document["error_count"], c.errors);
        EXPECT_EQ(run.document["follow_rules"], c.follow_rules);
        if (c.errors) {
            EXPECT_EQ(run.document["errors"][0]["message"],
                      "expected the line to end in LF alone as the log's lines do, found CR");
        }
    }
}

TEST_F(corrupted_logs, LineFeedsAloneAreReadWithANote) {
    std::string text;
    // Puts LF where joined would put CR LF; the lines themselves are the same.
    for (const std::string& l : lines_) text += l + "\n";
    write_file("lf.txt", text);
    const audit_run run = run_audit({"lf.txt", "--roster", "roster.toml"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.document["line_end"], "LF");
    EXPECT_EQ(run.document["follow_rules"], table_accounts);
    const audit_run summary = run_audit({"lf.txt"}, false);
    EXPECT_NE(summary.output.find("lf.txt:1: account 1: the log's lines end in LF alone"),
              std::string::npos);
}

TEST_F(corrupted_logs, ShowsTwentyErrorsAndCountsTheRest) {
    for (int n = 1; n <= table_accounts; ++n) line(n, 6) = "Move Kind: 0";
    std::vector<std::string> doubled = lines_;
    // The log written twice has 40 accounts and so 40 errors: 20 are listed and 20 merely counted.
    // The lines are copied from lines_, since inserting a vector's own range into itself is not
    // allowed.
    doubled.insert(doubled.end(), lines_.begin(), lines_.end());
    write_file("broken.txt", joined(doubled));
    const audit_run run = run_audit({"broken.txt"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.document["error_count"], 2 * table_accounts);
    EXPECT_EQ(run.document["errors"].size(), 20u);
    const audit_run summary = run_audit({"broken.txt"}, false);
    EXPECT_NE(summary.output.find("broken.txt: 20 more errors not shown (40 in all)"),
              std::string::npos)
        << summary.output;
}

// The table's log against rosters that differ from the one that played it:
// each difference is found at the account's line it concerns, worded with
// the roster's names and both sides' numbers, the same in the summary and
// the document.
TEST_F(corrupted_logs, ARosterThatDiffersIsToldWhatDiffersAtTheLineItConcerns) {
    const std::string table = read_file(std::string(AUDIT_FOLDER) + "/table_roster.toml");
    // A roster's text with one text replaced.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const auto with = [&](const std::string& from, const std::string& to) {
        return replaced(table, from, to);
    };
    const std::string axe = "[[weapon]]\nname = \"axe\"\nmagnitude = 11\n";
    const std::string wand = "[[weapon]]\nname = \"wand\"\nmagnitude = 5\n";
    const std::string cleave =
        "[[move]]\nname = \"Cleave\"\ntype = 0\nmagnitude = 3\nmastery = [80, 125]\n";
    const std::string hex =
        "[[move]]\nname = \"Hex\"\ntype = 1\nmagnitude = 4\nmastery = [90, 110]\n";
    const std::string crush =
        "[[move]]\nname = \"Crush\"\ntype = 5\nmagnitude = 6\nmastery = [100, 120]\n";
    const std::string witch = "name = \"witch\"\n";
    const std::string witch_twin =
        "[[character]]\nname = \"hag\"\nlevel = 4.5\nbase1 = 3\nendurance = 6\nbase3 = 17\n"
        "speed = 8\nbase5 = 6\nbase6 = 15\n";
    struct roster_case {
        const char* what;
        std::string roster;
        std::vector<std::string> findings;  // the summary's, after "table_log.txt:"
    };
    const std::vector<roster_case> cases = {
        {"the weapons in the other order",
         with(axe + wand, wand + axe),
         {"2: account 1: weapon ID 0 is the roster's wand, of magnitude 5; the game's weapon of "
          "magnitude 11 is the roster's axe (ID 1)",
          "27: account 2: weapon ID 1 is the roster's axe, of magnitude 11; the game's weapon of "
          "magnitude 5 is the roster's wand (ID 0)",
          "52: account 3: weapon ID 0 is the roster's wand, of magnitude 5; the game's weapon of "
          "magnitude 11 is the roster's axe (ID 1)",
          "77: account 4: weapon ID 1 is the roster's axe, of magnitude 11; the game's weapon of "
          "magnitude 5 is the roster's wand (ID 0)"}},
        {"a weapon id past the roster's weapons",
         with(wand, ""),
         {"27: account 2: the game used weapon ID 1, and the roster has 1 weapon",
          "77: account 4: the game used weapon ID 1, and the roster has 1 weapon"}},
        {"a weapon id past them, its numbers another's; another's numbers changed",
         with(axe, ""),
         {"3: account 1: the game registered a wand of magnitude 11; the roster says 5",
          "27: account 2: the game used weapon ID 1, and the roster has 1 weapon; the roster's "
          "wand (ID 0) has its magnitude 5",
          "53: account 3: the game registered a wand of magnitude 11; the roster says 5",
          "77: account 4: the game used weapon ID 1, and the roster has 1 weapon; the roster's "
          "wand (ID 0) has its magnitude 5"}},
        {"a weapon's magnitude",
         with("magnitude = 5\n", "magnitude = 6\n"),
         {"28: account 2: the game registered a wand of magnitude 5; the roster says 6",
          "78: account 4: the game registered a wand of magnitude 5; the roster says 6"}},
        {"the moves in another order",
         with(cleave + hex, hex + cleave),
         {"2: account 1: move ID 0 is the roster's Hex; the game's move is the roster's Cleave (ID "
          "1), of type 0, magnitude 3 and mastery 80 to 125",
          "27: account 2: move ID 1 is the roster's Cleave; the game's move is the roster's Hex "
          "(ID 0), of type 1, magnitude 4 and mastery 90 to 110"}},
        {"a move id past the roster's moves",
         with(crush, ""),
         {"77: account 4: the game used move ID 3, and the roster has 3 moves"}},
        {"a move id past them, its numbers another's; another's numbers changed",
         replaced(with(crush, ""), cleave, crush),
         {"6: account 1: the game registered a Crush of type 0, magnitude 3 and mastery 80 to 125; "
          "the roster says type 5, magnitude 6 and mastery 100 to 120",
          "77: account 4: the game used move ID 3, and the roster has 3 moves; the roster's Crush "
          "(ID 0) has its numbers"}},
        {"a move's magnitude",
         with("magnitude = 4\n", "magnitude = 5\n"),
         {"32: account 2: the game registered a Hex of magnitude 4; the roster says 5"}},
        {"a move's highest mastery",
         with("mastery = [90, 110]", "mastery = [90, 111]"),
         {"44: account 2: the game registered a Hex of mastery to 110; the roster says mastery to "
          "111"}},
        {"a move's mastery",
         with("mastery = [90, 110]", "mastery = [85, 111]"),
         {"43: account 2: the game registered a Hex of mastery 90 to 110; the roster says mastery "
          "85 "
          "to 111"}},
        {"a move's type and magnitude",
         with("type = 2\nmagnitude = 2", "type = 3\nmagnitude = 1"),
         {"56: account 3: the game registered a Stab of type 2 and magnitude 2; the roster says "
          "type 3 and magnitude 1"}},
        {"a defender's speed",
         with("speed = 16", "speed = 17"),
         {"39: account 2: no roster character defends with endurance 7, resistance 5 and speed 16: "
          "the nearest, rogue (5), has speed 17",
          "54: account 3: no roster character attacks with skill 20 and critical % 27: the "
          "nearest, rogue (5), has skill 21 and critical % 28"}},
        {"an attacker's skill",
         with("base1 = 12", "base1 = 13"),
         {"4: account 1: no roster character attacks with skill 14, weaponry 23 and critical % 11: "
          "the nearest, knight (6), has skill 15 and weaponry 25"}},
        {"an attacker without the weapon",
         with(witch, witch + "weapons = [\"axe\"]\n"),
         {"27: account 2: in the roster, witch fights with axe, not wand"}},
        {"an attacker without the move",
         with(witch, witch + "moves = [\"Cleave\", \"Stab\", \"Crush\"]\n"),
         {"27: account 2: in the roster, witch fights with Cleave, Stab and Crush, not Hex"}},
        {"twin attackers, neither with the weapon",
         with(witch, witch + "weapons = [\"axe\"]\n") + witch_twin + "weapons = [\"axe\"]\n",
         {"27: account 2: in the roster, none of witch and hag fights with both Hex and wand"}},
        {"no characters",
         table.substr(table.find("[[weapon]]")),
         {"4: account 1: no roster character attacks: the roster has none",
          "12: account 1: no roster character defends: the roster has none",
          "29: account 2: no roster character attacks: the roster has none",
          "37: account 2: no roster character defends: the roster has none",
          "54: account 3: no roster character attacks: the roster has none",
          "62: account 3: no roster character defends: the roster has none",
          "79: account 4: no roster character attacks: the roster has none",
          "87: account 4: no roster character defends: the roster has none"}},
    };
    write_file("table_log.txt", joined(lines_));
    // Each signature's five accounts differ alike: the first is named.
    const std::string later = " (and in 4 later accounts with the same numbers)";
    for (const roster_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("other_roster.toml", c.roster);
        const audit_run text = run_audit({"table_log.txt", "--roster", "other_roster.toml"}, false);
        EXPECT_EQ(text.exit_code, 1) << text.output << text.error;
        std::vector<std::string> found;
        std::set<std::string> messages;
        std::istringstream lines(text.output);
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind("table_log.txt:", 0) != 0 || l.find(": account ") == std::string::npos)
                continue;
            ASSERT_GT(l.size(), later.size());
            EXPECT_EQ(l.substr(l.size() - later.size()), later) << l;
            l = l.substr(std::strlen("table_log.txt:"),
                         l.size() - later.size() - std::strlen("table_log.txt:"));
            found.push_back(l);
            messages.insert(l.substr(l.find(": ", l.find("account ")) + 2));
        }
        EXPECT_EQ(found, c.findings);
        const audit_run document = run_audit({"table_log.txt", "--roster", "other_roster.toml"});
        std::set<std::string> in_document;
        for (const json& m : document.document["matches"])
            for (const json& d : m["differences"]) in_document.insert(d["message"]);
        EXPECT_EQ(in_document, messages);
    }
}

// --- Gaps in the generator's sequence ------------------------------------------

class gapped_logs : public plugin_log {
  protected:
    void SetUp() override {
        plugin_log::SetUp();
        register_roster(read_file(std::string(AUDIT_FOLDER) + "/table_roster.toml"));
        std::mt19937 random(11);
        fight(attacks, random);
        const std::string log = log_written();
        for (std::size_t at = 0; at < log.size();) {
            // For the last account next is npos: substr then stops at the end of the log, and at =
            // npos ends the loop.
            const std::size_t next = log.find("====== Weapon", at + 1);
            accounts_.push_back(log.substr(at, next - at));
            at = next;
        }
        // The tests index accounts_ by attack number. GoogleTest does not run a test's body after
        // a fatal failure in SetUp, so none of them works on a short list.
        ASSERT_EQ(accounts_.size(), static_cast<std::size_t>(attacks));
    }
    static constexpr int attacks = 400;
    std::vector<std::string> accounts_;  // accounts_[n - 1] is attack n's
};

TEST_F(gapped_logs, EveryKthAttackTakenOutIsAGapOfOneDraw) {
    for (int k : {2, 3, 7}) {
        SCOPED_TRACE(k);
        std::string log;
        std::vector<int> gaps_after;  // accounts of the new log
        int kept = 0;
        for (int i = 1; i <= attacks; ++i) {
            if (i % k == 0) {
                // Positions are those of the new log: for k = 3, attacks 3 and 6 are missing after
                // accounts 2 and 4.
                gaps_after.push_back(kept);
                continue;
            }
            log += accounts_[i - 1];
            ++kept;
        }
        write_file("gapped.txt", log);
        const audit_run run = run_audit({"gapped.txt", "--locate"});
        const json& l = run.document["located"];
        ASSERT_TRUE(l.is_object());
        EXPECT_EQ(l["first_attack"], 1);
        // For k = 2 attack 400 itself is taken out. Nothing follows it, so the log ends at 399 and
        // its 200 removals show as 199 gaps. 400 is no multiple of 3 or 7, so there each removal
        // is a gap.
        EXPECT_EQ(l["last_attack"], attacks - (attacks % k == 0 ? 1 : 0));
        ASSERT_EQ(l["gaps"].size(), gaps_after.size() - (attacks % k == 0 ? 1 : 0));
        for (std::size_t g = 0; g < l["gaps"].size(); ++g) {
            EXPECT_EQ(l["gaps"][g]["after_account"], gaps_after[g]);
            // An attack takes one draw from the generator, so one missing attack is one skipped
            // draw.
            EXPECT_EQ(l["gaps"][g]["draws_skipped"], 1);
        }
        EXPECT_TRUE(l["unplaced"].empty());
    }
}

TEST_F(gapped_logs, ALongGapALateStartAndAForeignAccountAreFound) {
    // Attacks 31 to 400 with 250 to 289 taken out (a gap longer than the
    // following steps over), and after attack 130 the first attack of
    // another thread's game.
    std::string log;
    for (int i = 31; i <= attacks; ++i) {
        if (i >= 250 && i < 290) continue;
        log += accounts_[i - 1];
        // This account's draw does not belong between those of attacks 130 and 131. It must be set
        // aside without breaking the run, which is why a single gap is expected below.
        if (i == 130) log += accounts_[0];
    }
    write_file("gapped.txt", log);
    const audit_run run = run_audit({"gapped.txt", "--locate"});
    const json& l = run.document["located"];
    ASSERT_TRUE(l.is_object());
    EXPECT_EQ(l["first_attack"], 31);
    EXPECT_EQ(l["last_attack"], attacks);
    ASSERT_EQ(l["gaps"].size(), 1u) << l.dump();
    // Attack 249 would be account 249 - 30 = 219; the foreign account before it makes it 220.
    EXPECT_EQ(l["gaps"][0]["after_account"], 249 - 30 + 1);
    // Attacks 250 to 289 are 40 attacks and so 40 draws.
    EXPECT_EQ(l["gaps"][0]["draws_skipped"], 40);
    ASSERT_EQ(l["unplaced"].size(), 1u) << l.dump();
    // Attack 130 is account 100 of this log, so the foreign account right after it is 101.
    EXPECT_EQ(l["unplaced"][0]["account"], 130 - 30 + 1);
}

// The summary and the document of a log with every kind of finding, the same
// bytes on every platform: of the first 120 attacks, 50 and 80 to 89 taken
// out, one weapon magnitude changed, two lines swapped.
TEST_F(gapped_logs, SummaryAndDocumentAreTheGoldenBytes) {
    std::string log;
    for (int i = 1; i <= 120; ++i) {
        if (i == 50 || (i >= 80 && i < 90)) continue;
        std::string account = accounts_[i - 1];
        if (i == 37) {
            // 18 is the length of "Weapon Magnitude: ", so at is the first character of the
            // number. Its digit is changed without changing the width.
            const std::size_t at = account.find("Weapon Magnitude: ") + 18;
            account[at] = account[at] == '9' ? '8' : static_cast<char>(account[at] + 1);
        }
        if (i == 100) {
            // Cuts the account into the text before Delta, the part from Delta up to Final Factor,
            // the Final Factor line with its CR LF, and the rest, and joins them with the middle
            // two exchanged.
            const std::size_t a = account.find("Delta: "), b = account.find("Final Factor: ");
            const std::size_t end = account.find("\r\n", b) + 2;
            account = account.substr(0, a) + account.substr(b, end - b) + account.substr(a, b - a) +
                      account.substr(end);
        }
        log += account;
    }
    // The summary puts the log's name in front of its findings, so another file name would change
    // the golden bytes.
    write_file("golden_log.txt", log);
    const std::vector<std::string> words = {"golden_log.txt", "--roster", "roster.toml",
                                            "--locate"};
    const audit_run text = run_audit(words, false);
    EXPECT_EQ(text.exit_code, 1);
    // Written before the comparison, so that the output can be looked at in a file when the two
    // differ.
    write_file("golden_summary.txt", text.output);
    EXPECT_EQ(text.output, read_file(std::string(AUDIT_FOLDER) + "/golden/summary.txt"));
    const audit_run document = run_audit(words);
    write_file("golden_summary.json", document.output);
    EXPECT_EQ(document.output, read_file(std::string(AUDIT_FOLDER) + "/golden/summary.json"));
}

// --- Where altered logs lie in the generator -------------------------------------

// A game of the table roster's attacks as the built plug-in logs them, and
// the demo's log, altered as a designer, a tool or another thread might.
class located_logs : public plugin_log {
  protected:
    void SetUp() override {
        plugin_log::SetUp();
        register_roster(read_file(std::string(AUDIT_FOLDER) + "/table_roster.toml"));
        std::mt19937 random(5);
        fight(attacks, random);
        const std::string log = log_written();
        for (std::size_t at = 0; at < log.size();) {
            const std::size_t next = log.find("====== Weapon", at + 1);
            accounts_.push_back(log.substr(at, next - at));
            at = next;
        }
        ASSERT_EQ(accounts_.size(), static_cast<std::size_t>(attacks));
    }
    // Attacks first to last (from 1), in order.
    std::string attacks_of(int first, int last) const {
        std::string log;
        for (int i = first; i <= last; ++i) log += accounts_[i - 1];
        return log;
    }
    static constexpr int attacks = 600;
    std::vector<std::string> accounts_;  // accounts_[n - 1] is attack n's
};

// An account's Roll Factor line changed to another roll k / 999, as the
// rules write it; the roll it had.
int roll_changed(std::string& account) {
    const std::size_t at = account.find("Roll Factor: ") + 13;
    const std::size_t end = account.find("\r\n", at);
    const double was = std::stod(account.substr(at, end - at));
    const int k = static_cast<int>(std::lround(was * 999));
    char text[brannock::number_text_room];
    const int other = (k + 333) % 1000;
    const std::string written(text, brannock::real_text(other / 999.0, text));
    account = account.substr(0, at) + written + account.substr(end);
    return other;
}

TEST_F(located_logs, EachAlteredLogIsLocatedWithItsFindingsAndExitStatus) {
    std::string changed = accounts_[20];
    const int changed_roll = roll_changed(changed);
    std::vector<int> shuffled = {4, 7, 1, 9, 3, 6, 2, 8, 5};
    std::string shuffled_start, shuffled_middle;
    for (int n : shuffled) {
        shuffled_start += accounts_[n - 1];
        shuffled_middle += accounts_[300 + n - 1];
    }
    struct game {
        int first_account, first_attack, last_attack;
    };
    struct gap {
        int after_account, draws;
    };
    struct finding {
        int account, line;  // the line in the log
        std::string text;   // how the finding begins
    };
    struct located_case {
        const char* what;
        std::string log;
        bool placed;  // a place is named
        std::vector<game> games;
        std::vector<gap> gaps;                         // of every game, in the log's order
        std::vector<std::pair<int, std::string>> out;  // out_of_place: account, why begins
        std::vector<finding> findings;                 // the location's, at least these
        int exit_code;
        const char* roster = nullptr;
        // The one line blamed for an account the rules do not explain, and
        // the text the rules give it.
        int blamed_line = 0;
        std::string blamed_expected = {};
    };
    const std::size_t roll_at = accounts_[20].find("Roll Factor: ");
    const std::string original =
        accounts_[20].substr(roll_at, accounts_[20].find("\r\n", roll_at) - roll_at);
    const std::string roll_text = std::to_string(changed_roll) + "/999";
    // Attacks 1 to 210 with every seventh pair swapped: each pair out of
    // order, the game whole.
    std::string swapped_all;
    std::vector<std::pair<int, std::string>> swapped_out;
    for (int n = 1; n <= 210; ++n) {
        const int attack = n % 7 == 1 ? n + 1 : n % 7 == 2 ? n - 1 : n;
        swapped_all += accounts_[attack - 1];
        if (attack != n)
            swapped_out.push_back({n, "attack " + std::to_string(attack) + ", out of order"});
    }
    // Accounts 31 to 90 of the pieces, each out of order.
    std::vector<std::pair<int, std::string>> pieces_out;
    for (int n = 31; n <= 90; ++n)
        pieces_out.push_back(
            {n, "attack " + std::to_string(n <= 60 ? n + 470 : n + 140) + ", out of order"});
    const located_case cases[] = {
        {"a clean game", attacks_of(1, 40), true, {{1, 1, 40}}, {}, {}, {}, 0},
        {"a game begun late", attacks_of(31, 70), true, {{1, 31, 70}}, {}, {}, {}, 0},
        {"one changed roll",
         attacks_of(1, 20) + changed + attacks_of(22, 40),
         true,
         {{1, 1, 40}},
         {},
         {{21, "its roll " + roll_text}},
         {{21, at(21, 1),
           "its roll " + roll_text +
               " is not in the generator's sequence where the accounts around it are: it took "
               "the draw of attack 21, which gives "}},
         1,
         nullptr,
         at(21, 20),
         original},
        {"two swapped accounts",
         attacks_of(1, 4) + accounts_[5] + accounts_[4] + attacks_of(7, 9),
         true,
         {{1, 1, 9}},
         {},
         {{5, "attack 6, out of order"}, {6, "attack 5, out of order"}},
         {{5, at(5, 1), "accounts 5 and 6 are attacks 6 and 5 of the generator's sequence"}},
         1},
        {"pairs swapped all through",
         swapped_all,
         true,
         {{1, 1, 210}},
         {},
         swapped_out,
         {{1, 1, "accounts 1 and 2 are attacks 2 and 1 of the generator's sequence"},
          {204, at(204, 1), "accounts 204 and 205 are attacks 205 and 204"}},
         1},
        {"a shuffled short log",
         shuffled_start,
         true,
         {{1, 1, 9}},
         {},
         {{1, "attack 4, out of order"},
          {2, "attack 7, out of order"},
          {3, "attack 1, out of order"},
          {4, "attack 9, out of order"},
          {5, "attack 3, out of order"},
          {6, "attack 6, out of order"},
          {7, "attack 2, out of order"},
          {8, "attack 8, out of order"},
          {9, "attack 5, out of order"}},
         {{1, 1, "accounts 1 to 9 are attacks 4, 7, 1, 9, 3, 6, 2, 8 and 5 of the"}},
         1},
        {"a shuffled short log of no game's start", shuffled_middle, false, {}, {}, {}, {}, 1},
        {"a log too short to place",
         attacks_of(301, 303),
         false,
         {},
         {},
         {},
         {{1, 1, "3 accounts cannot single out a state"}},
         1},
        {"a removed account",
         attacks_of(1, 11) + attacks_of(13, 40),
         true,
         {{1, 1, 40}},
         {{11, 1}},
         {},
         {{11, at(11, 1), "1 draw of the generator's sequence skipped after this account"}},
         1},
        {"a repeated account",
         attacks_of(1, 7) + attacks_of(7, 40),
         true,
         {{1, 1, 40}},
         {},
         {{8, "repeats account 7 (attack 7)"}},
         {{8, at(8, 1), "repeats account 7 (attack 7)"}},
         1},
        {"a game started twice",
         attacks_of(1, 20) + attacks_of(1, 20),
         true,
         {{1, 1, 20}, {21, 1, 20}},
         {},
         {},
         {{21, at(21, 1), "a new game begins: the generator is back at its start state"}},
         1},
        {"pieces of one game out of order",
         attacks_of(1, 30) + attacks_of(501, 530) + attacks_of(201, 230),
         true,
         {{1, 1, 530}},
         {{30, 170}, {90, 270}},
         pieces_out,
         {{31, at(31, 1),
           "accounts 31 to 90 are attacks 501 to 530 and 201 to 230 of the generator's "
           "sequence: out of order"},
          {30, at(30, 1), "170 draws of the generator's sequence skipped after this account"},
          {90, at(90, 1), "270 draws of the generator's sequence skipped after this account"}},
         1},
        {"a log of another roster's game",
         read_file(std::string(DEMO_FOLDER) + "/expected_log.txt"),
         true,
         {{1, 1, 9}},
         {},
         {},
         {},
         1,
         "roster.toml"},
    };
    for (const located_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("located.txt", c.log);
        std::vector<std::string> words = {"located.txt", "--locate"};
        if (c.roster) words.insert(words.end(), {"--roster", c.roster});
        const audit_run run = run_audit(words);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        if (c.blamed_line > 0) {
            ASSERT_EQ(run.document["mismatches"].size(), 1u) << run.document["mismatches"].dump();
            EXPECT_EQ(run.document["mismatches"][0]["line"], c.blamed_line);
            EXPECT_EQ(run.document["mismatches"][0]["expected"], c.blamed_expected);
        } else if (!c.roster) {
            EXPECT_EQ(run.document["mismatch_count"], 0);
        }
        const json& l = run.document["located"];
        if (!c.placed) {
            EXPECT_TRUE(l.is_null() || l["singled_out"] == false) << l.dump();
            if (l.is_object()) {
                EXPECT_TRUE(l["first_attack"].is_null());
            }
        } else {
            ASSERT_TRUE(l.is_object()) << run.output;
            EXPECT_EQ(l["singled_out"], true) << l.dump();
            EXPECT_EQ(l["states_that_fit"], 1);
            EXPECT_LE(l["chance_by_luck"].get<double>(), 0.01);
            const json games = l.contains("games") ? l["games"] : json::array({l});
            ASSERT_EQ(games.size(), c.games.size()) << l.dump();
            EXPECT_EQ(l.contains("games"), c.games.size() > 1);
            std::vector<std::pair<int, int>> gaps;
            for (std::size_t g = 0; g < c.games.size(); ++g) {
                if (l.contains("games")) {
                    EXPECT_EQ(games[g]["first_account"], c.games[g].first_account);
                }
                EXPECT_EQ(games[g]["first_attack"], c.games[g].first_attack);
                EXPECT_EQ(games[g]["last_attack"], c.games[g].last_attack);
                for (const json& x : games[g]["gaps"])
                    gaps.push_back({x["after_account"].get<int>(), x["draws_skipped"].get<int>()});
            }
            EXPECT_EQ(l["first_attack"], c.games[0].first_attack);
            std::vector<std::pair<int, int>> want;
            for (const gap& x : c.gaps) want.push_back({x.after_account, x.draws});
            EXPECT_EQ(gaps, want) << l.dump();
            ASSERT_EQ(l["out_of_place"].size(), c.out.size()) << l.dump();
            for (std::size_t k = 0; k < c.out.size(); ++k) {
                EXPECT_EQ(l["out_of_place"][k]["account"], c.out[k].first);
                EXPECT_EQ(l["out_of_place"][k]["why"].get<std::string>().rfind(c.out[k].second, 0),
                          0u)
                    << l["out_of_place"][k].dump();
            }
        }
        // The summary: each finding at the start of a line, at its account.
        const audit_run text = run_audit(words, false);
        EXPECT_EQ(text.exit_code, c.exit_code);
        for (const finding& f : c.findings)
            EXPECT_NE(("\n" + text.output)
                          .find("\nlocated.txt:" + std::to_string(f.line) + ": account " +
                                std::to_string(f.account) + ": " + f.text),
                      std::string::npos)
                << f.text << "\n"
                << text.output;
    }
}

TEST_F(corrupted_logs, WritesAWellFormedSelfContainedPage) {
    line(2, 3) = digit_changed(line(2, 3), true);
    write_file("corrupted.txt", joined(lines_));
    const audit_run run = run_audit(
        {"corrupted.txt", "--roster", "roster.toml", "--locate", "--report", "audit.html"}, false);
    EXPECT_EQ(run.exit_code, 1);
    const std::string page = read_file("audit.html");
    std::string root;
    EXPECT_EQ(xml_fault(page, &root), "");
    EXPECT_EQ(root, "html");
    for (const char* outside : {"<script", "src=", "<link", "url("})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    // The verdict and the finding, as the summary has them.
    const std::string verdict =
        run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1);
    EXPECT_NE(page.find(verdict.substr(0, verdict.size() - 1)), std::string::npos) << verdict;
    EXPECT_NE(page.find("corrupted.txt:" + std::to_string(at(2, 3)) + ": account 2: found"),
              std::string::npos);
    EXPECT_NE(page.find("<svg"), std::string::npos);
}
#endif  // TESTS_HOST_THE_PLUGIN

// --- Statistics worked by hand ---------------------------------------------------

// The chi-square tail for 9 degrees of freedom from its closed form,
// Q(4.5, y) = erfc(sqrt y) + e^-y (y^0.5 / G(1.5) + ... + y^3.5 / G(4.5)),
// by the C library's functions.
double chi_square_9_tail(double x) {
    const double y = x / 2;
    double sum = 0;
    // j from 1 to 4 gives the powers 0.5 to 3.5. There are four terms because 9 / 2 = 4.5 lies
    // four steps above the 0.5 that erfc covers.
    for (int j = 1; j <= 4; ++j) sum += std::pow(y, j - 0.5) / std::tgamma(j + 0.5);
    return std::erfc(std::sqrt(y)) + std::exp(-y) * sum;
}

TEST(audit_statistics, PValuesOfCasesWorkedByHand) {
    // Four fair trials: none succeeds with chance 1/16.
    const count_distribution fair = successes({{0.5, 4}});
    EXPECT_NEAR(two_sided_p(fair, 0), 2.0 / 16, 1e-15);
    EXPECT_NEAR(two_sided_p(fair, 1), 2 * 5.0 / 16, 1e-15);
    EXPECT_EQ(two_sided_p(fair, 2), 1.0);
    // A trial of 1/2 and one of 1/4: counts 0, 1, 2 with 3/8, 1/2, 1/8.
    const count_distribution mixed = successes({{0.5, 1}, {0.25, 1}});
    EXPECT_NEAR(mixed.at_most(0), 3.0 / 8, 1e-15);
    EXPECT_NEAR(two_sided_p(mixed, 2), 2.0 / 8, 1e-15);
    EXPECT_NEAR(two_sided_p(mixed, 0), 2 * 3.0 / 8, 1e-15);
    // Certain and impossible trials.
    EXPECT_EQ(two_sided_p(successes({{1.0, 5}, {0.0, 3}}), 5), 1.0);
    EXPECT_EQ(two_sided_p(successes({{1.0, 5}}), 4), 0.0);
    // A large sample against the binomial's own sum, by lgamma.
    const std::uint64_t n = 20000;
    const double p = 2145.0 / 16384;
    const count_distribution big = successes({{p, n}});
    double below = 0;
    for (std::uint64_t k = 0; k <= 2550; ++k)
        below += std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                          k * std::log(p) + (n - k) * std::log(1 - p));
    EXPECT_NEAR(big.at_most(2550), below, 1e-9);
    // Chi-square: with 2 degrees of freedom the tail is e^(-x/2); with 9, the
    // tables' 5% point is 16.919.
    EXPECT_NEAR(chi_square_p(2, 2), std::exp(-1.0), 1e-15);
    EXPECT_NEAR(chi_square_p(16.919, 9), 0.05, 1e-4);
    for (double x : {0.5, 3.0, 8.0, 9.5, 20.0, 60.0, 300.0})
        EXPECT_NEAR(chi_square_p(x, 9), chi_square_9_tail(x), 1e-13) << x;
    for (double x : {-700.0, -20.5, -1.0, 0.0, 1e-9, 0.3, 1.0, 30.25, 700.0})
        EXPECT_NEAR(exp_of(x) / std::exp(x), 1.0, 4e-16) << x;
}

// The check fighter (critical rating 13: rolls 0 to 129 are critical, 130 of
// them of weight 33) attacking its twin: over the first n attacks of a new
// game n * 4290 / 32768 critical hits are expected; the rolls are the
// generator's, counted in bands here.
#if TESTS_HOST_THE_PLUGIN
TEST_F(audit_of_plugin_log, CountsCriticalHitsAndRollBandsAsWorkedByHand) {
    register_roster(
        "[[character]]\nname = \"hero\"\nlevel = 5\nbase1 = 10\nendurance = 12\nbase3 = 8\n"
        "speed = 6\nbase5 = 14\nbase6 = 9\n"
        "[[character]]\nname = \"rival\"\nlevel = 5\nbase1 = 10\nendurance = 12\nbase3 = 8\n"
        "speed = 6\nbase5 = 14\nbase6 = 9\n"
        "[[weapon]]\nname = \"sword\"\nmagnitude = 10\n"
        "[[move]]\nname = \"cut\"\ntype = 0\nmagnitude = 3\nmastery = [80, 120]\n");
    constexpr int attacks = 600;
    std::uint32_t state = brannock::generator_start;
    int criticals = 0;
    std::uint64_t bands[10] = {};
    for (int i = 0; i < attacks; ++i) {
        attack(i % 2, 1 - i % 2, 0, 0);
        state = brannock::generator_next(state);
        const int roll = brannock::generator_draw(state) % 1000;
        criticals += roll <= 129 ? 1 : 0;
        ++bands[roll / 100];
    }
    write_file("hero_log.txt", log_written());
    const audit_run run = run_audit({"hero_log.txt", "--roster", "roster.toml"});
    const json& s = run.document["statistics"];
    EXPECT_EQ(s["criticals"]["observed"], criticals);
    EXPECT_EQ(s["criticals"]["expected"], fraction_text(cpp_rational(attacks * 4290, 32768)));
    EXPECT_EQ(s["criticals"]["too_small"], false);
    const double p = 4290.0 / 32768;
    double at_most = 0, at_least = 0;
    for (int k = 0; k <= attacks; ++k) {
        const double pk = std::exp(std::lgamma(attacks + 1.0) - std::lgamma(k + 1.0) -
                                   std::lgamma(attacks - k + 1.0) + k * std::log(p) +
                                   (attacks - k) * std::log(1 - p));
        if (k <= criticals) at_most += pk;
        if (k >= criticals) at_least += pk;
    }
    EXPECT_NEAR(s["criticals"]["p_value"].get<double>(),
                std::min(1.0, 2 * std::min(at_most, at_least)), 1e-9);
    // Bands 0 to 6 weigh 3300 in 32768, band 7 weighs 3268, 8 and 9 3200.
    const int weights[10] = {3300, 3300, 3300, 3300, 3300, 3300, 3300, 3268, 3200, 3200};
    cpp_rational chi = 0;
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(s["rolls"]["bands"][b]["rolls"], bands[b]);
        const cpp_rational expected(attacks * weights[b], 32768);
        EXPECT_EQ(s["rolls"]["bands"][b]["expected"], fraction_text(expected));
        const cpp_rational off = cpp_rational(bands[b]) - expected;
        chi += off * off / expected;
    }
    EXPECT_EQ(s["rolls"]["chi_square"], fraction_text(chi));
    EXPECT_EQ(s["rolls"]["too_small"], false);
    EXPECT_NEAR(s["rolls"]["p_value"].get<double>(), chi_square_9_tail(chi.convert_to<double>()),
                1e-12);
}
#endif  // TESTS_HOST_THE_PLUGIN

TEST(audit_statistics, SayWhenASampleIsTooSmall) {
    // A chi-square over ten bands wants at least 5 rolls expected in each:
    // 52 rolls, as the lightest band weighs 3200 in 32768.
    std::string log = read_file(std::string(DEMO_FOLDER) + "/expected_log.txt");
    write_file("small_log.txt", log);
    const audit_run run = run_audit({"small_log.txt"});
    const json& s = run.document["statistics"];
    // The test does not fix the length of the demo's log: it holds on either side of 52.
    EXPECT_EQ(s["rolls"]["too_small"], accounts_in(log) < 52);
    // 52 * 3200 / 32768 is about 5.08, while 51 rolls give about 4.98 and miss the 5.
    EXPECT_EQ(s["rolls"]["fewest_rolls"], 52);
    const audit_run text = run_audit({"small_log.txt"}, false);
    if (accounts_in(log) < 52) {
        EXPECT_NE(text.output.find("too few rolls to say anything"), std::string::npos);
    }
}

// --- The audit's room ------------------------------------------------------------

// A source of one account, numbered as given, in a log of that many
// accounts: its numbers blank, so that its inputs are not known.
class numbered_account : public account_source {
  public:
    explicit numbered_account(std::uint64_t number) {
        account_.number = number;
        account_.first_line = 1;
        reading_.accounts = reading_.whole_accounts = number;
    }
    const logged_account* next() override {
        return std::exchange(given_, true) ? nullptr : &account_;
    }
    const log_reading& reading() const override { return reading_; }

  private:
    logged_account account_;
    log_reading reading_;
    bool given_ = false;
};

// With --json and a roster the audit keeps a match for every account: an
// account numbered past what a vector can hold (and in a 32-bit build
// 2^32 + 1, past the 32-bit size it was once cut to, which kept one match)
// is refused with the count; one within reach has a match for every account
// before it. (A 64-bit build's vector holds 2^32 + 1 matches: what refuses
// them there is the machine's memory.)
TEST(audit_room, RefusesMoreAccountsThanItCanKeepAMatchFor) {
    roster r;
    audit_options options;
    options.r = &r;
    options.matches_per_account = true;
    const std::uint64_t most = std::vector<audit_result::account_signature>().max_size();
    std::vector<std::uint64_t> numbers{most + 1};
    if (sizeof(std::size_t) < 8) numbers.push_back((std::uint64_t{1} << 32) + 1);
    for (const std::uint64_t number : numbers) {
        SCOPED_TRACE(number);
        numbered_account source(number);
        try {
            audit_accounts(source, options);
            ADD_FAILURE() << "no error";
        } catch (const tool_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "the log's " + std::to_string(number) +
                          " accounts are more than the audit can keep a roster match of each for "
                          "(at most " +
                          std::to_string(most) + ")");
        }
    }
    numbered_account source(3);
    const audit_result a = audit_accounts(source, options);
    ASSERT_EQ(a.match_of.size(), 3u);
    for (const audit_result::account_signature& m : a.match_of)
        EXPECT_EQ(m.signature, no_signature);
}

// --- The command ----------------------------------------------------------------

TEST(audit_command, ExitsWith2WhenTheLogCannotBeReadOrTheCommandIsWrong) {
    write_file("bad_roster.toml", "[[weapon]]\nname = 3\n");
    write_file("any_log.txt", "");
    fs::create_directories("a_folder.txt");
    // A path of 100 KB (20 KB on Windows, whose command line holds at most
    // 32 KB): the message quotes its first 200 bytes.
#ifdef _WIN32
    constexpr std::size_t long_size = 20000;
#else
    constexpr std::size_t long_size = 102400;
#endif
    const std::string cut =
        std::string(200, 'l') + "\xE2\x80\xA6 (" + std::to_string(long_size) + " bytes)";
    struct {
        std::vector<std::string> words;
        std::string message;
    } const cases[] = {
        {{"no_such_log.txt"}, "tarnvale-balance audit: no_such_log.txt: cannot be read\n"},
        {{"any_log.txt", "--roster", "bad_roster.toml"},
         "tarnvale-balance audit: bad_roster.toml:2:8: a weapon's name must be a non-empty "
         "string, found a whole number\n"},
        {{"any_log.txt", "--threads", "0"}, "--threads"},
        {{}, "log"},
        {{"any_log.txt", "--frobnicate"}, "--frobnicate"},
        {{"a_folder.txt"}, "tarnvale-balance audit: a_folder.txt: is a folder, not a damage log\n"},
        {{"any_log.txt", "--roster", "a_folder.txt"},
         "tarnvale-balance audit: a_folder.txt: is a folder, not a roster file\n"},
#ifndef _WIN32
        {{"/dev/zero"},
         "tarnvale-balance audit: /dev/zero (a character device): more than the 1073741824 bytes "
         "(1 GiB) a damage log may hold\n"},
#endif
        {{std::string(long_size, 'l')}, "tarnvale-balance audit: " + cut + ": cannot be read\n"},
        {{"any_log.txt", "--threads", "010"},
         "--threads 010: a number is written without leading zeros (it is read in decimal): 010 "
         "is written 10\nRun with --help for more information.\n"},
        {{"any_log.txt", "--threads", "0x4"},
         "--threads 0x4: a number is written in decimal: the 0x, 0o and 0b forms are not "
         "read\nRun with --help for more information.\n"},
    };
    for (const auto& c : cases) {
        const audit_run run = run_audit(c.words, false);
        EXPECT_EQ(run.exit_code, 2) << c.message;
        std::string error = run.error;
        std::erase(error, '\r');
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    const audit_run empty = run_audit({"any_log.txt"});
    EXPECT_EQ(empty.exit_code, 0);
    EXPECT_EQ(empty.document["accounts"], 0);
    // A log of no account has no roll to place: nothing is found.
    const audit_run nothing = run_audit({"any_log.txt", "--locate"});
    EXPECT_EQ(nothing.exit_code, 0);
    EXPECT_TRUE(nothing.document["located"].is_null());
}

}  // namespace
}  // namespace tarnvale_test
