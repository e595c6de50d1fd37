/*
 * Turns the words of one --vary into a sweep axis: the path is split off and checked against the
 * roster and the --set changes, then the range is expanded into its full list of values as exact
 * rationals. Refusals made here are usage errors that begin with the axis's origin, so origin is
 * filled in first. check_axes compares axes that have already been read.
 */
#include "read/sweep_range.h"

#include "read/decimal.h"

namespace tarnvale_balance {

namespace {

// FROM..TO[:STEP] exactly.
void read_range(sweep_axis& a, const std::string& range) {
    const std::string expected =
        ": expected FROM..TO or FROM..TO:STEP after '=', such as 1..20 or 0.5..2:0.25";
    const std::size_t dots = range.find("..");
    if (dots == std::string::npos) throw usage_error(a.origin + expected);
    // The colon is sought from the dots on. In "1..20:5" the dots stand at 1 and the colon at 5,
    // so TO is the two characters from 3, "20", and STEP is "5".
    const std::size_t colon = range.find(':', dots);
    const std::string from = range.substr(0, dots);
    const std::string to =
        range.substr(dots + 2, colon == std::string::npos ? colon : colon - dots - 2);
    const std::string step = colon == std::string::npos ? "1" : range.substr(colon + 1);
    std::string fault;
    // A filled fault gives the reader's own reason; no value and no fault falls back to the
    // general message.
    const auto number = [&](const std::string& text, const char* name) {
        std::optional<cpp_rational> x = read_decimal(text, &fault);
        if (!fault.empty()) throw usage_error(a.origin + ": " + name + ": " + fault);
        if (!x) throw usage_error(a.origin + expected);
        return *x;
    };
    const cpp_rational f = number(from, "FROM"), t = number(to, "TO"), s = number(step, "STEP");
    if (s <= 0)
        throw usage_error(a.origin + ": the step must be above 0, found " + in_message(step));
    if (f > t) throw usage_error(a.origin + ": FROM must not exceed TO");
    a.from = f;
    a.to = t;
    a.step = s;
    const cpp_rational steps = (t - f) / s;
    // FROM..TO and a step above 0 make this division a floor: 1..10:4 gives 9/4, so 2 + 1 values,
    // 1, 5 and 9, and TO itself is left out. The count is checked before the list is filled, so a
    // huge range costs no memory.
    const cpp_int count = numerator(steps) / denominator(steps) + 1;
    if (count > sweep_value_limit)
        throw usage_error(a.origin + ": " + count.str() + " values, more than the " +
                          std::to_string(sweep_value_limit) +
                          " a sweep takes: a larger step or a narrower range");
    for (cpp_int i = 0; i < count; ++i) a.values.push_back(f + cpp_rational(i) * s);
}

}  // namespace

sweep_axis read_vary(const changed_roster& base, const std::string& words) {
    sweep_axis a;
    a.origin = "--vary " + in_message(words);
    const assignment given = read_assignment(words, a.origin);
    a.path = given.path;
    check_path(base.r, a.path, a.origin);
    if (a.path.key == "mastery" && a.path.end < 0)
        throw usage_error(a.origin +
                          ": a sweep takes one number: mastery.min or mastery.max, one end of "
                          "the range");
    // The range is not read yet, so "0" fills the place of the value.
    const roster_change swept = change_at(base.r, a.path, "0", a.origin);
    for (const roster_change& c : base.changes)
        if (same_number(c, swept))
            throw usage_error(a.origin + ": " + c.origin +
                              " sets what this sweeps: a number is set or swept, not both");
    read_range(a, given.value);
    a.own = own_value(base.r, a.path);
    return a;
}

void check_axes(const changed_roster& base, const std::vector<sweep_axis>& axes) {
    if (axes.size() != 2) return;
    const roster_change first = change_at(base.r, axes[0].path, "0", "");
    const roster_change second = change_at(base.r, axes[1].path, "0", "");
    if (same_number(first, second))
        throw usage_error(axes[1].origin + ": " + axes[0].origin + " sweeps the same number");
}

}  // namespace tarnvale_balance
