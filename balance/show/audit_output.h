// What the audit of a damage log shows: a summary for the terminal in which
// every finding begins "FILE:LINE: account N:", the one-line verdict, and
// the JSON document. They take the audit's results and work out no rule.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "compute/audit/audit.h"

namespace tarnvale_balance {

struct audit_view {
    const roster* r = nullptr;
    bool locate = false;
};

// "28 accounts, all follow the rules; attacks 1 to 28 of a new game; every
// account matches the roster".
std::string audit_verdict(const audit_result& a, const audit_view& v);

void write_audit_summary(std::ostream& out, const audit_result& a, const audit_view& v);
// The findings alone, one a line, each beginning "FILE:LINE: account N:".
void write_audit_findings(std::ostream& out, const audit_result& a, const audit_view& v);
// A p-value as text: two decimals, three below 0.01, and "below 0.001"
// past that.
std::string p_value_text(double p);
// "aldric (5)", or "goblin (3) or imp (3)" when their numbers agree.
std::string characters_text(const roster& r, const std::vector<int>& characters);
void write_audit_json(std::ostream& out, const audit_result& a, const audit_view& v);

}  // namespace tarnvale_balance
