#include "standin/errors.h"

#include <iterator>

#include "standin/suggestions.h"

namespace standin {

void error_list::add(script_error error) {
    ++count_;
    if (first_.size() == most_shown && std::prev(first_.end())->first <= error.line) return;
    // After every error of the same line: two errors of one line keep their order.
    first_.emplace(error.line, std::move(error));
    if (first_.size() > most_shown) first_.erase(std::prev(first_.end()));
}

std::vector<std::pair<int, std::string>> error_list::shown(
    const std::function<std::vector<std::string>(const script_error&)>& candidates_of) const {
    std::vector<std::pair<int, std::string>> lines;
    for (const auto& [line, e] : first_) {
        const std::string hint =
            e.among == candidates::none ? "" : did_you_mean(e.word, candidates_of(e));
        lines.emplace_back(line, e.what + hint);
    }
    return lines;
}

}  // namespace standin
