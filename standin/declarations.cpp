/*
 * Parses the text that declares a plug-in's exports and holds the table of value kinds that the
 * parser, the error wording and the kind checks share. parse_declarations cuts each line into
 * words, checks the name, and hands the rest to read_declaration, which fills in arguments and
 * result. A line that passes is stored in a list, with a map from name to position for find; one
 * that fails adds one error, and reading goes on.
 */
#include "standin/declarations.h"

#include <sstream>
#include <string_view>

#include "standin/file_text.h"
#include "standin/lexer.h"
#include "standin/message_text.h"

namespace standin {
namespace {

// Every kind once: the word the declarations use for it, and how the errors
// name it. A function name is an engine string at the plug-in's boundary, so
// it is asked for as one.
const struct {
    value_kind kind;
    const char* word;  // in a declarations file; null for none
    const char* article;
    const char* noun;
    bool result;  // may be an export's result
} kinds[] = {
    {value_kind::number, "number", "a", "number", true},
    {value_kind::string, "string", "a", "string", true},
    {value_kind::entity, "entity", "an", "entity", true},
    {value_kind::text, "text", "a", "text reference", true},
    {value_kind::function, "function", "a", "string", false},
    {value_kind::vars, "vars", "the", "engine variable block", false},
    {value_kind::unknown, nullptr, "a", "name", false},
};

// Indexes by the enum's value, so the rows of kinds must stay in the order of value_kind; a kind
// added to one needs its row at the same place in the other.
const auto& entry(value_kind kind) {
    return kinds[static_cast<int>(kind)];
}

bool kind_of_word(const std::string& word, value_kind* kind) {
    for (const auto& k : kinds)
        if (k.word != nullptr && word == k.word) {
            *kind = k.kind;
            return true;
        }
    return false;
}

// "number, string, entity, text, function, vars", or with only the kinds of
// results, "number, string, entity or text".
std::string kind_words(bool results_only) {
    std::vector<std::string> words;
    for (const auto& k : kinds)
        if (k.word != nullptr && (k.result || !results_only)) words.push_back(k.word);
    std::string list;
    // Only the results list ends in " or "; the full list keeps commas throughout.
    for (std::size_t i = 0; i < words.size(); ++i)
        list += (i == 0 ? "" : i + 1 == words.size() && results_only ? " or " : ", ") + words[i];
    return list;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// One declaration line's words, or false with what is wrong in *error.
bool read_declaration(const std::vector<std::string>& words, export_declaration* d,
                      std::string* error) {
    // Word 0 is the export's name. After the loop w rests on "->" or one past the last word, and
    // the checks below rely on that.
    std::size_t w = 1;
    for (; w < words.size() && words[w] != "->"; ++w) {
        const std::size_t colon = words[w].find(':');
        export_argument a{};
        // The missing colon is tested first, since the substr calls need a real position.
        // "entity:defender" splits into the kind entity and the role defender.
        if (colon == std::string::npos || !kind_of_word(words[w].substr(0, colon), &a.kind) ||
            !is_name(words[w].substr(colon + 1))) {
            *error = "an argument as KIND:ROLE (KIND one of " + kind_words(false) + "), found " +
                     quoted(words[w]);
            return false;
        }
        a.role = words[w].substr(colon + 1);
        d->arguments.push_back(a);
    }
    // Counted after the loop, so the message gives the full number: five arguments report "found
    // 5".
    if (d->arguments.size() > 4) {
        *error =
            "at most 4 arguments for " + d->name + ", found " + std::to_string(d->arguments.size());
        return false;
    }
    if (w == words.size()) return true;
    d->has_result = true;
    // The end of the line is tested before words[w + 1] is read. function and vars are known words
    // but are refused here, as their rows do not allow them as results.
    if (w + 1 == words.size() || !kind_of_word(words[w + 1], &d->result) ||
        !entry(d->result).result) {
        *error = "the kind of " + d->name + "'s result after -> (" + kind_words(true) +
                 "), found " +
                 (w + 1 == words.size() ? std::string("end of line") : quoted(words[w + 1]));
        return false;
    }
    if (w + 2 < words.size()) {
        *error = "end of line after " + d->name + "'s result, found " + quoted(words[w + 2]);
        return false;
    }
    return true;
}

}  // namespace

std::string noun_of(value_kind kind) {
    return entry(kind).noun;
}

std::string a_kind(value_kind kind) {
    return std::string(entry(kind).article) + " " + entry(kind).noun;
}

std::string the_kind(value_kind kind) {
    return std::string("the ") + entry(kind).noun;
}

bool goes_where(value_kind given, value_kind wanted) {
    // The function rule runs one way: a string may go where a function is wanted, but a function
    // does not go where a string is wanted.
    return given == wanted || given == value_kind::unknown ||
           (wanted == value_kind::function && given == value_kind::string);
}

const export_declaration* export_declarations::find(const std::string& name) const {
    const auto it = positions.find(name);
    // The pointer leads into the exports vector, so it holds only until that vector is next added
    // to or cleared.
    return it == positions.end() ? nullptr : &exports[it->second];
}

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string declarations_path(const std::string& plugin_path) {
    const std::size_t slash = plugin_path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : plugin_path.substr(0, slash + 1);
    std::string stem = file_name_of(plugin_path);
    // Cuts at the first dot, not the last, so "libbrannock.so.1" also gives "libbrannock" here and
    // "brannock.exports" in the end.
    stem = stem.substr(0, stem.find('.'));
#if !defined(_WIN32)
    if (stem.rfind("lib", 0) == 0) stem.erase(0, 3);
#endif
    return folder + stem + ".exports";
}

bool parse_declarations(const std::string& file, const std::string& text, export_declarations* out,
                        std::vector<std::string>* errors) {
    // The caller's list may already hold errors, so success means that this call added none. On
    // false, the lines that passed are still in *out.
    const std::size_t errors_before = errors->size();
    out->plugin = file_name_of(file);
    out->plugin = out->plugin.substr(0, out->plugin.find('.'));
    out->exports.clear();
    out->positions.clear();
    line_reader lines(text);
    for (std::string_view content; lines.next(&content);) {
        const int line = lines.number();
        const std::vector<std::string> words =
            words_of(std::string(content.substr(0, content.find('#'))));
        if (words.empty()) continue;
        export_declaration d;
        d.name = words[0];
        d.line = line;
        std::string error;
        if (!is_name(d.name)) {
            error = "the name of an export, found " + quoted(d.name);
        } else if (const export_declaration* twice = out->find(d.name)) {
            error = "a new export, found " + d.name + ", already declared at line " +
                    std::to_string(twice->line);
        } else if (read_declaration(words, &d, &error)) {
            // The size before push_back is the index the new export is about to get, so the two
            // lines must stay in this order.
            out->positions.emplace(d.name, out->exports.size());
            out->exports.push_back(d);
            continue;
        }
        // Every message above is worded to follow "expected". A refused line is not stored, so a
        // later line with the same name does not count as a duplicate of it.
        errors->push_back(file + ":" + std::to_string(line) + ": expected " + error);
    }
    return errors->size() == errors_before;
}

}  // namespace standin
