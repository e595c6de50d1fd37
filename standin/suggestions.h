// The closest of a few candidates to a misspelt word: an export, a name, a
// function or a statement word.
#pragma once

#include <string>
#include <vector>

namespace standin {

// The closest of the candidates to a misspelt word, or "" when none is
// close: at most a third of the word's letters (at least one) left out,
// added, changed, or swapped with a neighbour. On a tie the first candidate.
std::string closest(const std::string& word, const std::vector<std::string>& candidates);

// " (did you mean CANDIDATE?)", or "" when none is close.
std::string did_you_mean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace standin
