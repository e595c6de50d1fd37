// What the audit of a damage log shows: a summary for the terminal in which
// every finding begins "FILE:LINE: account N:", the one-line verdict, and
// the JSON document. They take the audit's results and work out no rule.
#pragma once

#include <ostream>
#include <string>

#include "audit.h"

namespace tarnvale_balance {

struct audit_view {
    const roster* r = nullptr;
    bool locate = false;
};

// "28 accounts, all follow the rules; attacks 1 to 28 of a new game; every
// account matches the roster".
std::string audit_verdict(const audit_result& a, const audit_view& v);

void write_audit_summary(std::ostream& out, const audit_result& a, const audit_view& v);
void write_audit_json(std::ostream& out, const audit_result& a, const audit_view& v);

}  // namespace tarnvale_balance
