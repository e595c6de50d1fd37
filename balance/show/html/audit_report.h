// The audit's page, the balance report's sibling: one self-contained HTML
// page (inline SVG and CSS, no script) of the verdict, every finding, the
// matchups the log shows against their exact odds and the rolls against the
// game's roll weights. It draws what the audit worked out.
#pragma once

#include <ostream>

#include "show/audit_output.h"

namespace tarnvale_balance {

void write_audit_report(std::ostream& out, const audit_result& a, const audit_view& v);

}  // namespace tarnvale_balance
