/*
 * Shows a sweep's results as text tables, as a sentence on the goal, and as a JSON document
 * written bit by bit. The tables need all rows at once; their text is made on a worker pool and
 * written in order. In sweep_json the constructor opens the document, part makes a piece's text,
 * add writes it, and finish or fail closes what is open. Its flags record which brackets are open,
 * so pieces must reach add in their order, and just one of finish and fail may end the document.
 */
#include "show/sweep_output.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "compute/table_index.h"
#include "compute/worker_pool.h"
#include "show/fight_output.h"
#include "show/matchup_output.h"
#include "show/number_text.h"

namespace tarnvale_balance {

using nlohmann::ordered_json;

namespace {

constexpr alignment words = alignment::left, numbers = alignment::right;

// A character's name and level, or "(level swept)" when a sweep changes it.
std::string swept_level_name(const roster& r, const sweep_plan& plan, int c) {
    // The axis must be a level's and name this very character; a sweep of another character's
    // level, or of another key, leaves the usual name and level.
    for (const sweep_axis& a : plan.axes)
        if (a.path.kind == "character" && a.path.key == "level" &&
            a.path.name == entry(r.characters, c).name)
            return entry(r.characters, c).name + " (level swept)";
    return level_name(entry(r.characters, c));
}

std::string knock_out_title(int hits) {
    return "knock-out after " + std::to_string(hits) + (hits == 1 ? " hit" : " hits");
}

// One cell for each axis, in the order of value_titles, so that these cells stand under the right
// titles.
std::vector<std::string> value_cells(const sweep_row& row) {
    std::vector<std::string> cells;
    for (const cpp_rational& v : row.values) cells.push_back(decimal_number_text(v));
    return cells;
}

std::vector<std::string> value_titles(const sweep_plan& plan) {
    std::vector<std::string> titles;
    for (const sweep_axis& a : plan.axes) titles.push_back(a.path.text);
    return titles;
}

void write_section(std::ostream& out, const std::string& heading,
                   std::vector<std::vector<std::string>> rows, std::vector<alignment> align) {
    out << '\n' << heading << '\n';
    write_rows(out, rows, align);
}

// A value as JSON: the number its decimal is, as a level's.
ordered_json value_json(const cpp_rational& x) {
    // The false turns exceptions off: text that does not parse gives a discarded value, which is
    // no number, and the fraction goes in as a string instead.
    const ordered_json number = ordered_json::parse(decimal_number_text(x), nullptr, false);
    return number.is_number() ? number : ordered_json(fraction_text(x));
}

ordered_json values_json(const std::vector<cpp_rational>& values) {
    // A sweep of one axis gives a bare value, one of several an array. The key beside it follows
    // the same rule, \"value\" or \"values\".
    if (values.size() == 1) return value_json(values[0]);
    ordered_json all = ordered_json::array();
    for (const cpp_rational& v : values) all.push_back(value_json(v));
    return all;
}

// The words of a comparison's quantity: "ko(3)" of "ko(3) >= 50%".
std::string quantity_words(const goal_clause& c) {
    // Without a space find gives npos, and substr then returns the whole text.
    return c.text.substr(0, c.text.find(' '));
}

std::string found_text(const goal_clause& c, const goal_verdict& v) {
    // Tested first, since the found number has no meaning in this case.
    if (v.found_never) return "never";
    switch (c.quantity) {
        case goal_quantity::mean:
            return decimal_text(v.found, 2);
        case goal_quantity::hits_to_half:
            return fraction_text(v.found);
        default:
            return percent_text(v.found);
    }
}

}  // namespace

std::string values_text(const std::vector<cpp_rational>& values) {
    if (values.size() == 1) return decimal_number_text(values[0]);
    std::string text;
    // Two values, 3 and 10, read \"(3, 10)\"; a single one stands without brackets.
    for (const cpp_rational& v : values)
        text += (text.empty() ? "" : ", ") + decimal_number_text(v);
    return "(" + text + ")";
}

std::string sweep_matchup_title(const roster& r, const sweep_plan& plan, const matchup& m) {
    return swept_level_name(r, plan, m.attacker) + " -> " + swept_level_name(r, plan, m.defender) +
           ", " + entry(r.moves, m.move).name + ", " + entry(r.weapons, m.weapon).name;
}

void write_sweep_table(std::ostream& out, const roster& r, const sweep_plan& plan,
                       const std::vector<sweep_row>& rows) {
    for (const sweep_axis& a : plan.axes)
        out << "sweep of " << a.path.text << ": " << decimal_number_text(a.from) << " to "
            << decimal_number_text(a.to) << " by " << decimal_number_text(a.step) << ", "
            << a.values.size() << (a.values.size() == 1 ? " value" : " values")
            << " (the roster's own value: " << decimal_number_text(a.own) << ")\n";
    const std::vector<std::string> titles = value_titles(plan);
    // A section is one matchup's or one fight's table. Its cells function turns a sweep row into a
    // table row, which must have as many cells as there are titles and alignments; text holds the
    // finished table until its turn to be written.
    struct section {
        std::string heading;
        std::vector<std::vector<std::string>> table;  // the titles, then a row a value
        std::vector<alignment> align;
        std::function<std::vector<std::string>(const sweep_row&)> cells;
        std::string text;
    };
    std::vector<section> sections;
    for (std::size_t m = 0; m < plan.matchups.size(); ++m) {
        // The reference is good for this pass alone, as the next emplace_back may move the
        // sections. The function stored below therefore captures the index m and not s.
        section& s = sections.emplace_back();
        s.heading = sweep_matchup_title(r, plan, plan.matchups[m]);
        s.table.push_back(titles);
        for (const char* t : {"mean", "critical"}) s.table[0].push_back(t);
        s.table[0].push_back(knock_out_title(plan.hits));
        s.table[0].push_back("hits to 50%");
        s.align.assign(titles.size(), numbers);
        s.align.insert(s.align.end(), {numbers, numbers, numbers, words});
        // Captured by value, because the function runs on the pool after this loop has ended.
        s.cells = [m](const sweep_row& row) {
            const matchup_headline& h = row.matchups[m];
            std::vector<std::string> cells = value_cells(row);
            cells.insert(cells.end(), {decimal_text(h.mean, 2), percent_text(h.critical),
                                       percent_text(h.ko), hits_to_half_text(h.half)});
            return cells;
        };
    }
    for (std::size_t f = 0; f < plan.fights.size(); ++f) {
        section& s = sections.emplace_back();
        // The heading goes by the first row, so a plan with fights needs at least one row. The
        // cells below still ask each row whether it was sampled.
        s.heading = "fight \"" + entry(r.fights, plan.fights[f]).name + "\"" +
                    (rows[0].fights[f].sampled ? " (sampled)" : "");
        s.table.push_back(titles);
        for (const char* t : {"heroes win", "foes win", "undecided"}) s.table[0].push_back(t);
        s.align.assign(titles.size(), numbers);
        s.align.insert(s.align.end(), {numbers, numbers, numbers});
        s.cells = [f](const sweep_row& row) {
            const fight_headline& h = row.fights[f];
            std::vector<std::string> cells = value_cells(row);
            for (const estimate* e : {&h.heroes_win, &h.foes_win, &h.undecided})
                cells.push_back(fight_percent_text(*e, h.sampled));
            return cells;
        };
    }
    // The cells are exact numbers' texts, a tenth of a sweep's work on one
    // core: they are made side by side, a run of rows at a time, and each
    // section's text too, a few sections at a time (at most some 64,000
    // rows held), and written in order.
    constexpr std::size_t rows_a_part = 32, rows_held = 65536;
    // Rounded up, so the last part may be short: 100 rows make four parts of 32, 32, 32 and 4.
    const std::size_t parts = (rows.size() + rows_a_part - 1) / rows_a_part;
    // No more threads than there are parts to make, and at least one even when there are no rows
    // or sections.
    worker_pool pool(static_cast<unsigned>(std::max<std::size_t>(
                         1, std::min<std::size_t>(plan.threads, parts * sections.size()))),
                     "rows");
    for (std::size_t first = 0; first < sections.size();) {
        // With 1,000 rows a batch takes 65 sections; with 100,000 the division gives 0, and the
        // max keeps it at one, so that the loop still moves on.
        const std::size_t end =
            std::min(sections.size(), first + std::max<std::size_t>(1, rows_held / rows.size()));
        // Each table gets its full size before the pool starts. The tasks then fill separate rows
        // of it and none makes it grow, so they need no lock.
        for (std::size_t k = first; k < end; ++k) sections[k].table.resize(rows.size() + 1);
        // A task's number holds both the section and the part. With four parts, task 6 is part 2
        // of the batch's second section and fills the cells of rows 64 to 95.
        pool.run((end - first) * parts, [&](std::size_t k) {
            section& s = sections[first + k / parts];
            const std::size_t from = k % parts * rows_a_part;
            const std::size_t to = std::min(rows.size(), from + rows_a_part);
            // Table row 0 holds the titles, hence the shift by one.
            for (std::size_t i = from; i < to; ++i) s.table[i + 1] = s.cells(rows[i]);
        });
        // A second run, because a section's text needs all its rows: the first must have finished
        // them before this one moves the table away.
        pool.run(end - first, [&](std::size_t k) {
            section& s = sections[first + k];
            // Each task writes to a stream of its own; out is touched only by the loop below,
            // which keeps the sections in order.
            std::ostringstream text;
            write_section(text, s.heading, std::move(s.table), s.align);
            // A moved-from vector has no promised content, so it is emptied outright. With the
            // text cleared after writing, a batch's cells and text are not kept while the next is
            // made.
            s.table = {};
            s.text = text.str();
        });
        for (std::size_t k = first; k < end; ++k) {
            out << sections[k].text;
            sections[k].text = {};
        }
        first = end;
    }
}

std::string goal_text(const roster& r, const sweep_plan& plan, const std::vector<sweep_row>& rows,
                      const goal_outcome& outcome) {
    // The plan must have a goal here: want is read without a test.
    std::vector<cpp_rational> own;
    for (const sweep_axis& a : plan.axes) own.push_back(a.own);
    std::string text = "goal \"" + plan.want->text + "\": ";
    if (!outcome.met.empty()) {
        text +=
            "met by " + std::to_string(outcome.met.size()) + " of " + std::to_string(rows.size()) +
            (rows.size() == 1 ? " value" : " values") + ", the nearest to the roster's own " +
            (own.size() == 1 ? "value (" + values_text(own) + ")" : "values " + values_text(own)) +
            " first: ";
        // The indexes are taken in the order weighed, which the words above call nearest first.
        for (std::size_t i = 0; i < outcome.met.size(); ++i)
            text += (i ? ", " : "") + values_text(rows[outcome.met[i]].values);
        return text;
    }
    // Read only when no value meets the goal; the outcome's closest is not looked at otherwise.
    const sweep_row& closest = rows[outcome.closest];
    const goal_verdict& v = closest.verdict;
    // The verdict holds indexes, not names. Its subject counts within the plan's fights or its
    // matchups, depending on the clause, and what stands there leads on to the roster.
    const goal_clause& c = entry(plan.want->clauses, v.clause);
    const std::string subject =
        c.of_fights()
            ? "in the fight \"" + entry(r.fights, entry(plan.fights, v.subject)).name + "\""
            : "for " + sweep_matchup_title(r, plan, entry(plan.matchups, v.subject));
    return text + "no value meets it; the closest is " + values_text(closest.values) + ", where " +
           quantity_words(c) + " is " + found_text(c, v) + " " + subject;
}

sweep_json::sweep_json(std::ostream& out, const roster& r, const sweep_plan& plan)
    : out_(out), r_(r), plan_(plan) {
    ordered_json head;
    head["roster"] = shown_name(r.file);
    // The reference points into head, whose keys an ordered_json keeps in a vector, so no further
    // key may be added to head while axes is in use.
    ordered_json& axes = head["vary"] = ordered_json::array();
    for (const sweep_axis& a : plan.axes)
        axes.push_back({{"path", shown_name(a.path.text)},
                        {"from", value_json(a.from)},
                        {"to", value_json(a.to)},
                        {"step", value_json(a.step)},
                        {"values", a.values.size()},
                        {"own", value_json(a.own)}});
    // The head is dumped as a finished object and its end cut off, so that the members written by
    // hand can follow inside the same braces.
    std::string text = head.dump(2);
    text.resize(text.size() - 2);  // the closing "\n}"
    out_ << text << ",\n  \"sweep\": [";
}

// A value's entry stands at a depth of 4: its matchups at 8, its fights'
// array at 6.
std::string sweep_json::part(const sweep_point& p) const {
    // Uses the point alone, neither the stream nor the flags, so a piece's text can be made before
    // its turn. A piece holds either the fights or a run of matchups.
    if (p.piece.fights) return json_at(fights_json(p.r, p.fights).dump(2), 6);
    std::string text;
    // Puts commas only between its own matchups; the separator before the piece is left to add,
    // which knows where the piece stands.
    for (const matchup_view& v : p.matchups)
        text += (text.empty() ? "" : ",\n        ") + matchup_json_text(p.r, v, false, false, 8);
    return text;
}

void sweep_json::add(const sweep_piece& piece, const std::string& text) {
    // The first piece of a value opens its object. The comma goes before each value but the first,
    // so nothing has to be known about whether another will follow.
    if (piece.opens) {
        out_ << (first_ ? "\n    " : ",\n    ") << "{\n      \""
             << (plan_.axes.size() == 1 ? "value" : "values")
             << "\": " << json_at(values_json(plan_.values(piece.value)).dump(2), 6);
        // Without matchups the array is left out altogether, and the flag must agree, or fail
        // would close a bracket that was not opened.
        if (!plan_.matchups.empty()) out_ << ",\n      \"matchups\": [";
        first_ = false;
        in_value_ = true;
        in_matchups_ = !plan_.matchups.empty();
    }
    if (piece.fights) {
        // The comma is right in each case, since the value's own member stands before it.
        out_ << ",\n      \"fights\": " << text;
    } else {
        // With ten matchups in the pieces 0 to 4 and 4 to 10, the first starts without a comma,
        // and the second starts with one and closes the array, its end being one past the last.
        out_ << (piece.first == 0 ? "\n        " : ",\n        ") << text;
        if (piece.end == plan_.matchups.size()) {
            out_ << "\n      ]";
            in_matchups_ = false;
        }
    }
    // Comes last, so that a piece which both opens and closes a value, or holds its fights, is
    // written inside the braces.
    if (piece.closes) {
        out_ << "\n    }";
        in_value_ = false;
    }
}

void sweep_json::fail(const std::string& message) {
    // Closes from the inside out, as the flags tell: the matchups, the value, then the sweep's
    // array. The document's own object is still open when write_json_error is called.
    if (in_matchups_) out_ << "\n      ]";
    if (in_value_) out_ << "\n    }";
    out_ << "\n  ]";
    write_json_error(out_, message);
}

void sweep_json::finish(const std::vector<sweep_row>& rows) {
    out_ << "\n  ]";
    if (plan_.want != nullptr) {
        const goal_outcome outcome = weigh_goal(plan_, rows);
        ordered_json goal;
        goal["want"] = shown_name(plan_.want->text);
        // This reference, too, points into an ordered_json's vector, so met is filled completely
        // before \"closest\" is added to goal.
        ordered_json& met = goal["met"] = ordered_json::array();
        for (std::size_t i : outcome.met) met.push_back(values_json(rows[i].values));
        if (outcome.met.empty()) {
            const sweep_row& row = rows[outcome.closest];
            const goal_verdict& v = row.verdict;
            const goal_clause& c = entry(plan_.want->clauses, v.clause);
            ordered_json closest;
            closest[plan_.axes.size() == 1 ? "value" : "values"] = values_json(row.values);
            closest["comparison"] = c.text;
            if (c.of_fights()) {
                closest["fight"] =
                    shown_name(entry(r_.fights, entry(plan_.fights, v.subject)).name);
            } else {
                const matchup& m = entry(plan_.matchups, v.subject);
                closest["matchup"] = {
                    {"attacker", shown_name(entry(r_.characters, m.attacker).name)},
                    {"defender", shown_name(entry(r_.characters, m.defender).name)},
                    {"move", shown_name(entry(r_.moves, m.move).name)},
                    {"weapon", shown_name(entry(r_.weapons, m.weapon).name)}};
            }
            // A default ordered_json is null, which tells \"never\" apart from any number found.
            closest["found"] =
                v.found_never ? ordered_json() : ordered_json(fraction_text(v.found));
            closest["shortfall"] = fraction_text(v.shortfall);
            goal["closest"] = std::move(closest);
        } else {
            // The key is written even when the goal is met, so a reader finds both \"met\" and
            // \"closest\" whenever there is a goal.
            goal["closest"] = nullptr;
        }
        out_ << ",\n  \"goal\": " << json_at(goal.dump(2), 2);
    }
    out_ << "\n}\n";
}

}  // namespace tarnvale_balance
