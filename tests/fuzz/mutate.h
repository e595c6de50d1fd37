// Mutants of text inputs for bounded fuzz tests: a script, a roster, any
// line-based text. Each mutant applies one to four mutations to one text of
// a corpus, drawn from a fixed seed, so a run is the same on every platform
// and a failing mutant is replayed by its number.
//
//   tarnvale_test::mutation_source source(seed + n);
//   const std::string mutant = tarnvale_test::mutate(corpus.texts[n % size], corpus, source);
//
// Byte mutations: a bit flipped; a byte replaced by, or inserted as, one of
// the bytes that parsers trip on (NUL, controls, quotes, separators, stray
// UTF-8 lead and continuation bytes, Windows-1252 quotes); bytes deleted; a
// range repeated; a long run of one byte inserted. Structural mutations: a
// line deleted, repeated, swapped with another, moved, or taken from another
// text of the corpus; a word replaced by one of the corpus's words; a block
// of lines repeated many times; the text cut short.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnvale_test {

// splitmix64: a fixed sequence for a seed, whatever the platform's library.
class mutation_source {
  public:
    explicit mutation_source(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // From 0 to n - 1; 0 for n == 0.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

  private:
    std::uint64_t state_;
};

struct mutation_corpus {
    std::vector<std::string> texts;  // whole inputs, each a starting point
    std::vector<std::string> words;  // pieces worth splicing in: keywords, symbols, limits
};

namespace mutation_detail {

inline const std::string& hostile_bytes() {
    static const char list[] =
        "\x00\x01\x09\x0a\x0d\x1b\x20\"#()-.="
        "\\\x7f\x80\x91\x92\x93\x94\xbf\xc0\xc3\xe2\xef\xf4\xff";
    static const std::string bytes(list, sizeof list - 1);
    return bytes;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

inline std::string mutate_bytes(std::string text, mutation_source& source) {
    const std::string& hostile = hostile_bytes();
    const std::size_t at = source.below(text.size() + 1);
    switch (source.below(6)) {
        case 0:
            if (at < text.size()) text[at] = static_cast<char>(text[at] ^ (1 << source.below(8)));
            break;
        case 1:
            if (at < text.size()) text[at] = hostile[source.below(hostile.size())];
            break;
        case 2:
            text.insert(at, 1, hostile[source.below(hostile.size())]);
            break;
        case 3:
            text.erase(at, 1 + source.below(16));
            break;
        case 4:
            text.insert(at, text.substr(at, 1 + source.below(64)));
            break;
        default: {
            // Mostly short runs; now and then one longer than any limit.
            const std::size_t length =
                source.below(32) == 0 ? 4096 + source.below(70000) : 1 + source.below(200);
            const char byte = source.below(2) == 0 ? 'a' + static_cast<char>(source.below(26))
                                                   : hostile[source.below(hostile.size())];
            text.insert(at, length, byte);
        }
    }
    return text;
}

inline std::string mutate_lines(const std::string& text, const mutation_corpus& corpus,
                                mutation_source& source) {
    std::vector<std::string> lines = lines_of(text);
    if (lines.empty()) lines.push_back("");
    const std::size_t a = source.below(lines.size()), b = source.below(lines.size());
    switch (source.below(7)) {
        case 0:
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(a));
            break;
        case 1:
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(a), lines[a]);
            break;
        case 2:
            std::swap(lines[a], lines[b]);
            break;
        case 3: {
            const std::string moved = lines[a];
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(a));
            lines.insert(
                lines.begin() + static_cast<std::ptrdiff_t>(source.below(lines.size() + 1)), moved);
            break;
        }
        case 4: {
            if (corpus.texts.empty()) break;
            const std::vector<std::string> other =
                lines_of(corpus.texts[source.below(corpus.texts.size())]);
            if (!other.empty())
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(a),
                             other[source.below(other.size())]);
            break;
        }
        case 5: {
            // A word of the line (a run between spaces) becomes a corpus word.
            if (corpus.words.empty()) break;
            std::string& line = lines[a];
            std::size_t start = source.below(line.size() + 1);
            while (start > 0 && line[start - 1] != ' ') --start;
            std::size_t end = start;
            while (end < line.size() && line[end] != ' ') ++end;
            line.replace(start, end - start, corpus.words[source.below(corpus.words.size())]);
            break;
        }
        default: {
            // A block of lines many times over: deep nesting, many names.
            const std::size_t count = 1 + source.below(20), times = source.below(16) == 0
                                                                        ? 100 + source.below(300)
                                                                        : 2 + source.below(20);
            std::vector<std::string> block(
                lines.begin() + static_cast<std::ptrdiff_t>(a),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), a + count)));
            for (std::size_t t = 0; t < times; ++t)
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(a), block.begin(),
                             block.end());
        }
    }
    return joined(lines);
}

}  // namespace mutation_detail

// One mutant of text: mostly one mutation, now and then up to four, bytes
// or lines alike, and now and then the text cut short.
inline std::string mutate(std::string text, const mutation_corpus& corpus,
                          mutation_source& source) {
    const std::size_t mutations = source.below(4) == 0 ? 2 + source.below(3) : 1;
    for (std::size_t m = 0; m < mutations; ++m)
        text = source.below(2) == 0 ? mutation_detail::mutate_bytes(text, source)
                                    : mutation_detail::mutate_lines(text, corpus, source);
    if (source.below(16) == 0) text.resize(source.below(text.size() + 1));
    return text;
}

}  // namespace tarnvale_test
