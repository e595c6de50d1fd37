/*
 * Turns the text of a goal into clauses and weighs them against worked-out odds. goal_reader moves
 * one position forward through the text, checks each clause as it reads it, and throws a
 * usage_error at the first thing that does not fit. judge takes each clause over the matchups or
 * the fights, reduces the odds to one number, and lets weigh add up what is lacking and keep the
 * first failure. add_verdict joins the verdicts of parts by the same order. Numbers stay
 * cpp_rational throughout, so rounding decides no comparison.
 */
#include "goal.h"

#include <cctype>

#include "command_words.h"

namespace tarnvale_balance {

namespace {

struct quantity_name {
    const char* name;
    goal_quantity quantity;
    // Whether the number is a chance: clause() then takes a % and refuses targets outside 0 to 1.
    bool chance;
};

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
};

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
            g.clauses.push_back(clause());
            skip_space();
            if (at_ == text_.size()) return g;
            // Put back before failing, so that the column and rest() point at the word itself: in
            // "mean >= 40 or ko(3) >= 1" at_ is 11 and the message says column 12.
            const std::size_t start = at_;
            const std::string w = word();
            if (w == "and") continue;
            at_ = start;
            fail(w == "or" ? "a goal joins its comparisons with 'and' alone, found 'or'"
                           : "expected 'and' and another comparison, found '" + rest() + "'");
        }
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw usage_error("--want \"" + std::string(text_) + "\": at column " +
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

    // Skips blanks even when c is not there, so a failed take leaves at_ on the character found
    // instead.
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
        std::string n;
        while (at_ < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                text_[at_] == '-' || text_[at_] == '+' || text_[at_] == 'e' || text_[at_] == 'E'))
            n += text_[at_++];
        return n;
    }

    // Builds target and text side by side: "ko( 3 )>=50 %" gives hits 3, target 50/100 = 1/2 and
    // the text "ko(3) >= 50%".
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
            // Blanks are skipped before start is set, so it is the end of the text only when
            // nothing follows; read() has refused an empty goal, so that can only be after an
            // 'and'.
            at_ = start;
            if (at_ == text_.size()) fail("expected another comparison after 'and'");
            fail((name.empty() ? "expected a quantity, found '" + rest() + "'"
                               : "'" + name + "' is no quantity") +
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
            const auto n = read_decimal(hits);
            // The denominator test refuses fractions such as 5/2, and the range keeps the cast to
            // int exact and the index hits - 1 from falling below 0.
            if (!n || denominator(*n) != 1 || *n < 1 || *n > 64) {
                at_ = hits_at;
                fail("ko(N) takes a whole number of hits from 1 to 64, found '" +
                     (hits.empty() ? rest() : hits) + "'");
            }
            c.hits = static_cast<int>(numerator(*n));
            if (!take(')')) fail("expected ')' after ko(" + hits);
            c.text += "(" + hits + ")";
        }
        skip_space();
        const comparison_word* op = nullptr;
        // Keeps the first match: without the null test, ">=" would match its own entry and then be
        // replaced by ">".
        for (const comparison_word& known : comparisons)
            if (op == nullptr && text_.substr(at_).starts_with(known.word)) op = &known;
        if (op == nullptr)
            fail("expected a comparison (>=, >, <=, < or =) after " + c.text + ", found '" +
                 rest() + "'");
        at_ += std::string_view(op->word).size();
        c.comparison = op->comparison;
        c.text += std::string(" ") + op->word + " ";
        skip_space();
        const std::size_t number_at = at_;
        const std::string digits = number_text();
        auto target = read_decimal(digits);
        if (!target) {
            at_ = number_at;
            fail(std::string("expected a number after ") + op->word + ", found '" + rest() + "'");
        }
        c.text += digits;
        if (take('/')) {
            skip_space();
            const std::string below = number_text();
            const auto d = read_decimal(below);
            if (!d || denominator(*d) != 1 || *d <= 0)
                fail("expected a whole number above 0 after '/', found '" +
                     (below.empty() ? rest() : below) + "'");
            *target /= *d;
            c.text += "/" + below;
        }
        // The % applies to the whole fraction, so 1/2% is 1/200.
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
        // Tested once / and % are applied: 150% is 3/2 and a bare 50 is 50, so both are refused.
        if (q->chance && (*target < 0 || *target > 1)) {
            at_ = number_at;
            fail("a chance lies from 0% to 100% (or 0 to 1), found " + digits +
                 (percent ? "%" : ""));
        }
        c.target = *target;
        return c;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool holds(int sign, goal_comparison c) {
    switch (c) {
        case goal_comparison::at_least:
            return sign >= 0;
        case goal_comparison::above:
            return sign > 0;
        case goal_comparison::at_most:
            return sign <= 0;
        case goal_comparison::below:
            return sign < 0;
        default:
            return sign == 0;
    }
}

// A number of a matchup or fight, or none for hits to 50% never reached:
// more than any number.
struct found_number {
    cpp_rational value;
    bool never = false;
};

found_number matchup_number(const goal_clause& c, const matchup_odds& o) {
    switch (c.quantity) {
        case goal_quantity::mean:
            return {o.mean};
        case goal_quantity::critical:
            return {o.critical};
        case goal_quantity::ko:
            return {o.ko[c.hits - 1]};
        default:
            // Hits of 0 mean that no count reaches a half, and decided is false when the search
            // gave up; either way the value returned is a mere filler, so never must be read
            // before it.
            if (o.half.decided && o.half.hits > 0) return {o.half.hits};
            return {0, true};
    }
}

found_number fight_number(const goal_clause& c, const fight_odds& o) {
    switch (c.quantity) {
        case goal_quantity::heroes_win:
            return {o.heroes_win.value};
        case goal_quantity::foes_win:
            return {o.foes_win.value};
        default:
            return {o.undecided.value};
    }
}

// How far a number falls short of a comparison, as goal_verdict says.
cpp_rational shortfall(const goal_clause& c, const found_number& f) {
    // A half never reached is given one hit more than the search covers, so that its gap is
    // finite.
    const cpp_rational value = f.never ? cpp_rational(most_hits_to_half + 1) : f.value;
    cpp_rational gap = value - c.target;
    if (c.comparison == goal_comparison::at_least || c.comparison == goal_comparison::above)
        gap = -gap;
    if (gap < 0) gap = -gap;
    const bool chance =
        c.quantity != goal_quantity::mean && c.quantity != goal_quantity::hits_to_half;
    // A mean of 30 against 40 lacks 10/40 = 1/4; against 1/2 the scale is 1, which also keeps a
    // target of 0 from dividing by zero. A chance of 0.3 against 0.5 lacks 0.2, unscaled.
    const cpp_rational scale = abs(c.target) > 1 ? abs(c.target) : cpp_rational(1);
    return chance ? gap : gap / scale;
}

void weigh(goal_verdict& v, const goal_clause& c, std::size_t clause, std::size_t subject,
           const found_number& f) {
    // never is tested first because value is then 0 and would compare as too few hits.
    const int sign = f.never ? 1 : f.value < c.target ? -1 : f.value > c.target ? 1 : 0;
    if (holds(sign, c.comparison)) return;
    // Added for each failure, while the fields below keep the first alone. It can be 0 on a
    // failure: a mean of exactly 40 fails "mean > 40" and lacks nothing, so met, not shortfall,
    // tells whether the goal holds.
    v.shortfall += shortfall(c, f);
    if (v.met) {
        v.met = false;
        v.clause = static_cast<int>(clause);
        v.subject = static_cast<int>(subject);
        v.found = f.value;
        v.found_never = f.never;
    }
}

}  // namespace

bool goal_clause::of_fights() const {
    return quantity == goal_quantity::heroes_win || quantity == goal_quantity::foes_win ||
           quantity == goal_quantity::undecided;
}

int goal::most_hits() const {
    int most = 0;
    for (const goal_clause& c : clauses) most = std::max(most, c.hits);
    return most;
}

bool goal::of_matchups() const {
    for (const goal_clause& c : clauses)
        if (!c.of_fights()) return true;
    return false;
}

bool goal::of_fights() const {
    for (const goal_clause& c : clauses)
        if (c.of_fights()) return true;
    return false;
}

goal read_goal(std::string_view text) {
    return goal_reader(text).read();
}

// Goes on after a failure, since the shortfall sums them all. With clauses as the outer loop, the
// first failure has the lowest clause, then the lowest subject. A clause with no matchup or fight
// to test holds.
goal_verdict judge(const goal& g, const std::vector<matchup_view>& matchups,
                   const std::vector<fight_view>& fights) {
    goal_verdict v;
    for (std::size_t i = 0; i < g.clauses.size(); ++i) {
        const goal_clause& c = g.clauses[i];
        if (c.of_fights())
            for (std::size_t f = 0; f < fights.size(); ++f)
                weigh(v, c, i, f, fight_number(c, fights[f].odds));
        else
            for (std::size_t m = 0; m < matchups.size(); ++m)
                weigh(v, c, i, m, matchup_number(c, matchups[m].odds));
    }
    return v;
}

// Parts may come in any order, as the lowest clause and then the lowest subject wins: a whole
// failing at clause 1, subject 2 gives way to a part failing at clause 0, subject 5, which with
// first = 10 is kept as subject 15.
void add_verdict(goal_verdict& whole, const goal_verdict& part, std::size_t first) {
    whole.shortfall += part.shortfall;
    if (part.met) return;
    const int subject = part.subject + static_cast<int>(first);
    // The first comparison that fails, and on it the first matchup or fight.
    if (whole.met || part.clause < whole.clause ||
        (part.clause == whole.clause && subject < whole.subject)) {
        whole.clause = part.clause;
        whole.subject = subject;
        whole.found = part.found;
        whole.found_never = part.found_never;
    }
    // Cleared last, because the test above needs the old value: at the first failure whole.clause
    // is still -1, and no failing part's clause is below that.
    whole.met = false;
}

}  // namespace tarnvale_balance
