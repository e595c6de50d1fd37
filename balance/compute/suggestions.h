// Names with a suggestion for a misspelling, for every message that says a
// name given is not there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvale_balance {

// "; did you mean 'troll'?" when one of names is close to word (the same
// but for case, or a letter or two apart); otherwise nothing.
std::string did_you_mean(std::string_view word, const std::vector<std::string>& names);

// "aldric, mira, troll", or "none".
std::string names_text(const std::vector<std::string>& names);

}  // namespace tarnvale_balance
