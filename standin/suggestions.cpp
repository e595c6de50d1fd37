#include "standin/suggestions.h"

#include <algorithm>
#include <cstddef>

#include "standin/lexer.h"

namespace standin {
namespace {

// Letters left out, added, changed or two neighbours swapped ("heor" for
// "hero" is one slip, not two), over three rows of the table: memory in
// proportion to the words, not to their product.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min(
                {last[j] + 1, row[j - 1] + 1, last[j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

}  // namespace

std::string closest(const std::string& word, const std::vector<std::string>& candidates) {
    // A word longer than any name is no typo of one.
    if (word.size() > longest_name) return "";
    // A third of the word may be wrong (at least one letter): beyond that the
    // "closest" name is a guess that misleads more than it helps.
    const std::size_t allowed = std::max<std::size_t>(1, word.size() / 3);
    std::string best;
    std::size_t best_distance = allowed + 1;
    for (const std::string& c : candidates) {
        // The lengths alone put it out of reach.
        const std::size_t apart =
            c.size() > word.size() ? c.size() - word.size() : word.size() - c.size();
        if (apart >= best_distance || c == word) continue;
        const std::size_t d = edit_distance(word, c);
        if (d < best_distance) {
            best = c;
            best_distance = d;
        }
    }
    return best;
}

std::string did_you_mean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string best = closest(word, candidates);
    return best.empty() ? "" : " (did you mean " + best + "?)";
}

}  // namespace standin
