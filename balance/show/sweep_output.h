// What a sweep shows: for each matchup and fight a table of one row per
// value with its headline numbers, the goal's values, and the JSON document
// (written as the values come, a batch at a time). It takes what the sweep
// worked out (compute/sweep.h) and works out nothing itself.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "compute/sweep.h"

namespace tarnvale_balance {

// A value of a sweep as the command line writes it: "8", "(8, 2.5)" for a
// grid.
std::string values_text(const std::vector<cpp_rational>& values);

// "aldric (5) -> troll (8), Slash, longsword", a swept level shown as such.
std::string sweep_matchup_title(const roster& r, const sweep_plan& plan, const matchup& m);

void write_sweep_table(std::ostream& out, const roster& r, const sweep_plan& plan,
                       const std::vector<sweep_row>& rows);

// The line that says at which values the sweep's fight f was sampled for
// want of exact odds, how, and what exact odds would take at the first of
// them (the limit's message); empty when every value is as asked.
std::string sampled_for_want_of_exact(const std::vector<sweep_row>& rows, std::size_t f);

// "the goal ... is met by ..." or "no value meets ...; the closest is ...".
std::string goal_text(const roster& r, const sweep_plan& plan, const std::vector<sweep_row>& rows,
                      const goal_outcome& outcome);

// The JSON document: opened with the roster and the sweep's axes, a value's
// entry a part at a time as each comes, closed with the goal's outcome.
class sweep_json {
  public:
    sweep_json(std::ostream& out, const roster& r, const sweep_plan& plan);
    // A part's text as it stands in the document (from any thread), and the
    // part written.
    std::string part(const sweep_point& point) const;
    void add(const sweep_piece& piece, const std::string& text);
    void finish(const std::vector<sweep_row>& rows);
    // The document ended by the error that stopped the sweep: the value it
    // stopped in closed with the parts written of it, then "error".
    void fail(const std::string& message);

  private:
    std::ostream& out_;
    const roster& r_;
    const sweep_plan& plan_;
    bool first_ = true;
    bool in_value_ = false, in_matchups_ = false;  // what the last part left open
};

}  // namespace tarnvale_balance
