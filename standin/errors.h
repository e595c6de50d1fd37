// The errors of a script, gathered while it is checked. A script of any size
// keeps only the errors it will show (the first ones in line order) and a
// count of the rest; the closest candidate to a misspelt word is looked for
// only in the errors shown.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// Where the closest candidate to a misspelt word is looked for.
enum class candidates { none, exports, names_above, statement_words, script_functions };

// One bad line: "expected ..., found ...", and the misspelt word, if any.
struct script_error {
    int line = 0;
    std::string what;
    candidates among = candidates::none;
    std::string word{};
};

class error_list {
  public:
    static constexpr std::size_t most_shown = 20;

    void add(script_error error);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The errors shown, in line order (two of one line in the order found),
    // each with its line and its suggestion from candidates_of.
    std::vector<std::pair<int, std::string>> shown(
        const std::function<std::vector<std::string>(const script_error&)>& candidates_of) const;
    // How many errors there are beyond those shown.
    std::size_t more() const { return count_ - first_.size(); }

  private:
    std::multimap<int, script_error> first_;  // by line
    std::size_t count_ = 0;
};

}  // namespace standin
