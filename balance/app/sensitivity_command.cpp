/*
 * Works out how each chosen fight's odds move when one of its numbers changes, and shows the
 * result. For each fight, fight_number_paths lists the numbers it uses, and a sensitivity_plan
 * pairs them with their present values and with two functions for work_out_sensitivity: one builds
 * the roster with a number changed, the other tells which values the game takes as equal.
 * sensitivity_command has all of this done before anything is written, then writes the report page
 * and last the text or JSON.
 */
#include "app/sensitivity_command.h"

#include <algorithm>

#include "compute/sensitivity.h"
#include "compute/table_index.h"
#include "read/goal_text.h"
#include "read/roster_checks.h"
#include "show/html/sensitivity_report.h"
#include "show/matchup_output.h"
#include "show/number_text.h"
#include "show/sensitivity_output.h"

namespace tarnvale_balance {

namespace {

// Writes an assignment and lets read_assignment take it apart, so the path has the same form as
// one given in words. The value 0 is only there to complete it, as in character.troll.endurance=0,
// and is dropped.
roster_path path_of(const std::string& kind, const std::string& name, const std::string& key) {
    const std::string text = kind + "." + path_name(name) + "." + key;
    return read_assignment(text + "=0", "--sensitivity").path;
}

// The roster with one number at a value: the --set changes, that number's
// in place of any --set of it. A value the roster warns of (a base stat,
// cost or mastery below 0, a magnitude at or below 0) lies past the
// number's range, as one it refuses does: the warning is the message.
roster roster_with(const changed_roster& base, const roster_path& p, const cpp_rational& value,
                   std::size_t warnings) {
    const std::string written = decimal_number_text(value);
    const roster_change change =
        change_at(base.r, p, written, "--sensitivity at " + p.text + "=" + written);
    std::vector<roster_change> changes;
    for (const roster_change& c : base.changes)
        if (!same_number(c, change)) changes.push_back(c);
    changes.push_back(change);
    roster changed = parse_roster(base.text, base.file, changes);
    const std::vector<roster_warning> found = roster_warnings(changed);
    // warnings is the count the base roster has: with 2 there, 2 here pass and 3 are refused.
    if (found.size() > warnings)
        throw roster_error("at " + p.text + "=" + written + ": " + found.back().text);
    return changed;
}

// The whole part the game takes, toward zero.
cpp_int whole_part(const cpp_rational& x) {
    // Integer division drops the fraction: 7/2 gives 3 and -7/2 gives -3.
    return numerator(x) / denominator(x);
}

}  // namespace

// The fighters' numbers come first, then weapons, moves and last the rounds. A weapon or move is
// noted by index at its first use, so one shared by two fighters is listed once; an index below 0
// is skipped.
std::vector<roster_path> fight_number_paths(const roster& r, const fight& f) {
    const fight_setup s = set_up_fight(r, f);
    std::vector<roster_path> paths;
    std::vector<int> weapons, moves;
    for (const fight_fighter& fighter : s.fighters) {
        for (const char* key : {"level", "base1", "endurance", "base3", "speed", "base5", "base6"})
            paths.push_back(path_of("character", fighter.name, key));
        if (fighter.weapon >= 0 &&
            std::find(weapons.begin(), weapons.end(), fighter.weapon) == weapons.end())
            weapons.push_back(fighter.weapon);
        for (int m : fighter.move)
            if (m >= 0 && std::find(moves.begin(), moves.end(), m) == moves.end())
                moves.push_back(m);
    }
    for (int w : weapons) paths.push_back(path_of("weapon", entry(r.weapons, w).name, "magnitude"));
    for (int m : moves)
        for (const char* key : {"magnitude", "mastery.min", "mastery.max", "cost"})
            paths.push_back(path_of("move", entry(r.moves, m).name, key));
    paths.push_back(path_of("fight", f.name, "rounds"));
    return paths;
}

std::vector<fight_sensitivity> work_out_sensitivities(const sensitivity_request& q) {
    const changed_roster& base = *q.base;
    const roster& r = base.r;
    std::optional<goal> toward;
    if (q.toward) {
        toward = read_goal(*q.toward);
        if (toward->clauses.size() != 1 || !toward->clauses[0].of_fights())
            throw usage_error("--toward \"" + *q.toward +
                              "\": a target is one comparison of a fight's number, such as "
                              "heroes_win ~ 50%");
    }
    const std::size_t warnings = roster_warnings(r).size();
    std::vector<fight_sensitivity> found;
    for (const fight* f : select_fights(r, q.fight_names, true)) {
        sensitivity_plan plan;
        // This is the fight's index in r.fights, which holds only because select_fights gives
        // pointers into that vector.
        plan.fight = static_cast<int>(f - r.fights.data());
        for (const roster_path& p : fight_number_paths(r, *f))
            plan.numbers.push_back({p, own_value(r, p)});
        // This function and the next refer to this plan itself, so they hold only until this turn
        // of the loop ends.
        plan.roster_at = [&](std::size_t i, const cpp_rational& v) {
            return roster_with(base, plan.numbers[i].path, v, warnings);
        };
        // For a number the game takes whole, 20 and 41/2 count as the same, both having the whole
        // part 20.
        plan.same_to_the_game = [&](std::size_t i, const cpp_rational& a, const cpp_rational& b) {
            return takes_whole_part(plan.numbers[i].path) && whole_part(a) == whole_part(b);
        };
        plan.threads = q.threads;
        plan.fight_bytes = q.memory;
        plan.exact = q.exact;
        if (toward) plan.toward = &toward->clauses[0];
        found.push_back(work_out_sensitivity(r, plan));
    }
    return found;
}

int sensitivity_command(const sensitivity_request& q, output_file& file) {
    const roster& r = q.base->r;
    std::optional<goal> toward;
    // Read a second time for the clause write_toward needs. work_out_sensitivities throws unless
    // there is exactly one, so clauses[0] exists when it is reached.
    if (q.toward) toward = read_goal(*q.toward);
    const std::vector<fight_sensitivity> found = work_out_sensitivities(q);
    if (!q.report_file.empty()) {
        const std::unique_ptr<output_file> page = open_report(q.side, q.report_file);
        write_sensitivity_report(page->stream(), r, found);
        page->close();
    }
    std::ostream& out = file.stream();
    if (q.json) {
        nlohmann::ordered_json document;
        document["roster"] = shown_name(r.file);
        document["sensitivity"] = sensitivity_json(r, found);
        out << document.dump(2) << '\n';
    } else {
        // The last argument is how many numbers to show; 0, from --all, shows every one.
        for (const fight_sensitivity& s : found)
            if (toward)
                write_toward(out, r, s, toward->clauses[0], q.all ? 0 : 10);
            else
                write_sensitivity(out, r, s, q.all ? 0 : 10);
    }
    file.check();
    return 0;
}

}  // namespace tarnvale_balance
