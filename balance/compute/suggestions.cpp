#include "compute/suggestions.h"

#include <algorithm>
#include <cctype>

namespace tarnvale_balance {

namespace {

std::string lower(std::string_view s) {
    std::string l(s);
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
}

// Letters to insert, remove, change or swap side by side to make one word
// the other.
std::size_t edits(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string did_you_mean(std::string_view word, const std::vector<std::string>& names) {
    const std::string w = lower(word);
    // A name a third of whose letters or fewer differ, and never a word of
    // one or two letters for another.
    const std::size_t most = std::max<std::size_t>(1, w.size() / 3);
    const std::string* best = nullptr;
    std::size_t fewest = most + 1;
    for (const std::string& name : names) {
        // Words of lengths this far apart take at least as many edits.
        const std::size_t apart =
            w.size() > name.size() ? w.size() - name.size() : name.size() - w.size();
        if (apart >= fewest) continue;
        const std::size_t n = edits(w, lower(name));
        if (n < fewest) {
            fewest = n;
            best = &name;
        }
    }
    if (best == nullptr || (fewest > 0 && w.size() < 3)) return "";
    return "; did you mean '" + *best + "'?";
}

std::string names_text(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text.empty() ? "none" : text;
}

}  // namespace tarnvale_balance
