/*
 * Parses one --want text from left to right with a single cursor, at_, which the helpers move as
 * they take characters. read() asks clause() for one comparison after another, joined by 'and',
 * until the text ends; clause() takes a quantity, an operator and a target, and makes the target
 * an exact fraction. The first failure throws a usage_error whose column is the cursor's place, so
 * many steps put the cursor back to the start of the offending word before they fail.
 */
#include "read/goal_text.h"

#include <cctype>

#include "compute/matchups.h"
#include "compute/suggestions.h"
#include "read/decimal.h"

namespace tarnvale_balance {

namespace {

// chance marks the quantities whose target may be written with % and must lie from 0 to 1.
struct quantity_name {
    const char* name;
    goal_quantity quantity;
    bool chance;
};

// Names match exactly, case included. The message for an unknown quantity in clause() spells this
// list out by hand, so a new row needs a change there too.
const quantity_name quantities[] = {
    {"mean", goal_quantity::mean, false},
    {"critical", goal_quantity::critical, true},
    {"ko", goal_quantity::ko, true},
    {"hits_to_half", goal_quantity::hits_to_half, false},
    {"heroes_win", goal_quantity::heroes_win, true},
    {"foes_win", goal_quantity::foes_win, true},
    {"undecided", goal_quantity::undecided, true},
};

struct comparison_word {
    const char* word;
    goal_comparison comparison;
};

// The longer words first, so that ">=" is never read as ">".
const comparison_word comparisons[] = {
    {">=", goal_comparison::at_least}, {"<=", goal_comparison::at_most},
    {"==", goal_comparison::equal},    {">", goal_comparison::above},
    {"<", goal_comparison::below},     {"=", goal_comparison::equal},
    {"~", goal_comparison::nearest},
};

// Holds only a view of the text, which must outlive the reader.
class goal_reader {
  public:
    explicit goal_reader(std::string_view text) : text_(text) {}

    goal read() {
        goal g;
        g.text = std::string(text_);
        skip_space();
        if (at_ == text_.size())
            fail("the goal is empty: write it as QUANTITY OP NUMBER, such as ko(3) >= 50%");
        for (;;) {
            // clause() takes at least a quantity or throws, so each round moves the cursor on and
            // the loop ends. After a trailing 'and' it is clause() that finds the text at its end.
            g.clauses.push_back(clause());
            skip_space();
            if (at_ == text_.size()) return g;
            const std::size_t start = at_;
            const std::string w = word();
            if (w == "and") continue;
            // word() has moved past the unexpected word; going back makes both the column and
            // rest() show it.
            at_ = start;
            fail(w == "or" ? "a goal joins its comparisons with 'and' alone, found 'or'"
                           : "expected 'and' and another comparison, found '" + rest() + "'");
        }
    }

  private:
    // Columns count from 1, in bytes of the text.
    [[noreturn]] void fail(const std::string& what) const {
        throw usage_error("--want \"" + in_message(text_) + "\": at column " +
                          std::to_string(at_ + 1) + ": " + what);
    }

    void skip_space() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }

    std::string word() {
        std::string w;
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
            w += text_[at_++];
        return w;
    }

    std::string rest() const {
        const std::string r(text_.substr(at_, 20));
        return at_ + 20 < text_.size() ? r + "..." : r;
    }

    // Leading spaces are skipped even when c is not found, so '50 %' and 'ko (3)' are read like
    // '50%' and 'ko(3)'.
    bool take(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // A run of the characters a number is written with.
    std::string number_text() {
        // The form is not judged here: a run such as 1-2 or 3e is taken whole, so that
        // read_decimal refuses all of it rather than reading a part.
        std::string n;
        while (at_ < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                text_[at_] == '-' || text_[at_] == '+' || text_[at_] == 'e' || text_[at_] == 'E'))
            n += text_[at_++];
        return n;
    }

    goal_clause clause() {
        skip_space();
        goal_clause c;
        const std::size_t start = at_;
        const std::string name = word();
        const quantity_name* q = nullptr;
        for (const quantity_name& known : quantities)
            if (name == known.name) q = &known;
        if (q == nullptr) {
            std::vector<std::string> names;
            for (const quantity_name& known : quantities) names.push_back(known.name);
            at_ = start;
            // read() has already refused an empty goal, so a clause that starts at the end of the
            // text can only follow an 'and'.
            if (at_ == text_.size()) fail("expected another comparison after 'and'");
            fail((name.empty() ? "expected a quantity, found '" + rest() + "'"
                               : "'" + in_message(name) + "' is no quantity") +
                 " (quantities: mean, critical, ko(N), hits_to_half, heroes_win, foes_win, "
                 "undecided)" +
                 did_you_mean(name, names));
        }
        c.quantity = q->quantity;
        c.text = name;
        if (c.quantity == goal_quantity::ko) {
            if (!take('(')) fail("expected '(' and a number of hits after ko, as in ko(3)");
            skip_space();
            const std::size_t hits_at = at_;
            const std::string hits = number_text();
            std::string fault;
            const auto n = read_decimal(hits, &fault);
            // The count is read as a decimal and then held to whole numbers by its denominator:
            // 3.0 passes as 3, while 2.5 is 5/2 and is refused. The test of n comes first, since
            // the others look inside it.
            if (!n || denominator(*n) != 1 || *n < 1 || *n > 64) {
                at_ = hits_at;
                if (!fault.empty()) fail(fault);
                fail("ko(N) takes a whole number of hits from 1 to 64, found '" +
                     (hits.empty() ? rest() : in_message(hits)) + "'");
            }
            c.hits = static_cast<int>(numerator(*n));
            if (!take(')')) fail("expected ')' after ko(" + in_message(hits));
            c.text += "(" + hits + ")";
        }
        skip_space();
        const comparison_word* op = nullptr;
        // The first row that fits is kept, so the order of the table decides between operators
        // that begin alike.
        for (const comparison_word& known : comparisons)
            if (op == nullptr && text_.substr(at_).starts_with(known.word)) op = &known;
        if (op == nullptr)
            fail("expected a comparison (>=, >, <=, <, = or ~) after " + c.text + ", found '" +
                 rest() + "'");
        at_ += std::string_view(op->word).size();
        c.comparison = op->comparison;
        c.text += std::string(" ") + op->word + " ";
        skip_space();
        const std::size_t number_at = at_;
        const std::string digits = number_text();
        std::string fault;
        auto target = read_decimal(digits, &fault);
        if (!target) {
            at_ = number_at;
            if (!fault.empty()) fail(fault);
            fail(std::string("expected a number after ") + op->word + ", found '" + rest() + "'");
        }
        c.text += digits;
        // A target may be a quotient, kept exact: 1/3 is read as 1, then divided by 3. The divisor
        // must be whole and above 0, which also rules out a division by zero.
        if (take('/')) {
            skip_space();
            const std::size_t below_at = at_;
            const std::string below = number_text();
            const auto d = read_decimal(below, &fault);
            if (!d || denominator(*d) != 1 || *d <= 0) {
                if (!fault.empty()) {
                    at_ = below_at;
                    fail(fault);
                }
                fail("expected a whole number above 0 after '/', found '" +
                     (below.empty() ? rest() : in_message(below)) + "'");
            }
            *target /= *d;
            c.text += "/" + below;
        }
        // The percent sign applies to the whole quotient, after its division: 1/2% is 1/2, then
        // 1/200.
        const bool percent = take('%');
        if (percent) {
            if (!q->chance) {
                at_ = number_at;
                fail(c.quantity == goal_quantity::mean
                         ? "a mean is no chance: write it without %"
                         : "hits to 50% are no chance: write them without %");
            }
            *target /= 100;
            c.text += "%";
        }
        // Checked on the finished fraction: 50% is 1/2 and passes, a bare 50 is refused. Targets
        // for mean and hits_to_half have no such bounds.
        if (q->chance && (*target < 0 || *target > 1)) {
            at_ = number_at;
            fail("a chance lies from 0% to 100% (or 0 to 1), found " + in_message(digits) +
                 (percent ? "%" : ""));
        }
        c.target = *target;
        return c;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

goal read_goal(std::string_view text) {
    return goal_reader(text).read();
}

}  // namespace tarnvale_balance
