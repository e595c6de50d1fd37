#include "report.h"
namespace tarnvale_balance {
void write_report(std::ostream& out, const roster&, const std::vector<matchup_view>&) {
    out << "<html></html>\n";
}
}  // namespace tarnvale_balance
