// script::load: the declarations, the checker over every line, the errors
// shown, and the script functions defined in the engine.
#include <iterator>
#include <map>
#include <string_view>

#include "standin/checker.h"
#include "standin/file_text.h"
#include "standin/lexer.h"

namespace standin {
namespace {

// Every export the script calls must be in the library, as declared. Each
// is looked up in the library once, however many lines call it.
void check_calls_exist(const script::program& p, engine& e, error_list& errors) {
    const std::string library = file_name_of(e.plugin_path());
    std::map<const export_declaration*, bool> exported;
    auto check = [&](const std::vector<instruction>& code) {
        for (const instruction& s : code) {
            if (s.what != op::call) continue;
            auto [it, first] = exported.emplace(s.callee, false);
            if (first) it->second = e.plugin_export(s.callee->name.c_str()) != nullptr;
            if (!it->second)
                errors.add({s.line, "expected " + library + " to export " + s.callee->name +
                                        " as " + p.declarations.plugin +
                                        ".exports declares, found no such export"});
        }
    };
    check(p.main);
    for (const auto& [name, f] : p.functions) check(f.code);
}

std::vector<std::string> candidates_for(const script::program& p, const script_error& error) {
    std::vector<std::string> words;
    switch (error.among) {
        case candidates::none:
            break;
        case candidates::exports:
            for (const export_declaration& d : p.declarations.exports) words.push_back(d.name);
            break;
        case candidates::names_above:
            for (const auto& [name, slot] : p.names)
                if (slot.line < error.line) words.push_back(name);
            break;
        case candidates::statement_words:
            words.assign(statement_words.begin(), statement_words.end());
            break;
        case candidates::script_functions:
            words = p.function_names();
            break;
    }
    return words;
}

// Names stay where the map put them: each use points at its name.
void bind(script::program& p, std::vector<instruction>& code) {
    for (instruction& s : code) {
        if (!s.target.empty() && s.what != op::every_frame) s.target_slot = &p.names.at(s.target);
        for (operand& o : s.operands)
            if (o.source == operand::name) o.slot = &p.names.at(o.text);
    }
}

// Checks every line; the warning for a script whose lines end in lone CRs,
// or "". An editor shows each lone CR as a line end, so the script runs as
// the lines it shows, and the warning says why its line numbers count them.
std::string check_lines(const std::string& file, const std::string& text, checker& reader) {
    // Many Windows editors begin a UTF-8 file with a byte-order mark.
    line_reader lines(std::string_view(text).substr(text.rfind("\xef\xbb\xbf", 0) == 0 ? 3 : 0));
    for (std::string_view content; lines.next(&content);)
        reader.line(std::string(content), lines.number());
    reader.finish();
    const int lone = lines.lone_cr_ends();
    if (lone == 0) return "";
    const std::string where =
        file + ":" + std::to_string(lines.first_lone_cr_line()) + ": warning: the script has ";
    if (lone == 1)
        return where +
               "a CR-only line end: this line ends in a lone CR; it ends the line, as LF and CR LF "
               "do";
    return where + "CR-only line ends: " + std::to_string(lone) +
           " lines end in a lone CR, this one first; each ends its line, as LF and CR LF do";
}

}  // namespace

std::string script_size_error(const std::string& file, std::size_t size) {
    if (size <= largest_script) return "";
    return read_error(file, "a script", largest_script, std::to_string(size) + " bytes");
}

script::script(output out, script_limits most) : out_(std::move(out)), limits_(most) {}
script::~script() = default;

bool script::load(const std::string& file, const std::string& text, engine& e) {
    const std::string path = declarations_path(e.plugin_path());
    const file_read content = read_file(path, largest_declarations);
    if (content.missing) {
        out_.report(path + ": expected the declarations of the plug-in's exports beside " +
                    file_name_of(e.plugin_path()) + ", found no such file");
        return false;
    }
    if (!content.read) {
        out_.report(read_error(path, "a declarations file", largest_declarations, content.found));
        return false;
    }
    export_declarations declarations;
    std::vector<std::string> errors;
    if (!parse_declarations(path, content.text, &declarations, &errors)) {
        for (const std::string& error : errors) out_.report(error);
        return false;
    }
    return load(file, text, e, declarations);
}

bool script::load(const std::string& file, const std::string& text, engine& e,
                  const export_declarations& declarations) {
    // The functions of a script loaded before stay in the engine (the
    // plug-in may hold their handles) and run nothing once it is gone.
    program_.reset();
    if (const std::string error = script_size_error(file, text.size()); !error.empty()) {
        out_.report(error);
        return false;
    }
    // Not make_shared: the program's memory goes with it, not with the last
    // of the engine's weak references.
    const std::shared_ptr<program> p(new program);
    p->file = file;
    p->declarations = declarations;
    error_list errors;
    checker reader(*p, errors);
    if (const std::string warning = check_lines(file, text, reader); !warning.empty())
        out_.report(warning);
    check_calls_exist(*p, e, errors);
    if (!errors.empty()) {
        for (const auto& [line, what] :
             errors.shown([&p](const script_error& error) { return candidates_for(*p, error); }))
            out_.report(file + ":" + std::to_string(line) + ": " + what);
        if (errors.more() > 0)
            out_.report(file + ": and " + std::to_string(errors.more()) +
                        " more errors after these " + std::to_string(error_list::most_shown));
        return false;
    }

    bind(*p, p->main);
    for (auto& [name, f] : p->functions) bind(*p, f.code);
    p->out = out_;
    p->most = limits_;
    p->watcher = watcher_;
    p->host = &e;
    p->faults_seen = e.faults().size();
    // One tick a frame until the script says otherwise, so that anything
    // animated by the time step moves.
    e.set_time_step(1024);
    const std::weak_ptr<program> weak = p;
    for (auto& [name, f] : p->functions)
        e.define_function(name, [weak, name = name, code = &f.code] {
            if (const std::shared_ptr<program> running = weak.lock())
                running->run_function(name, *code);
        });
    e.watch_error_boxes([weak](const std::string& text) {
        const std::shared_ptr<program> running = weak.lock();
        if (running) running->show_error_box(text);
        return running != nullptr;
    });
    program_ = p;
    return true;
}

void script::watch(std::function<void(const script_event&)> watcher) {
    watcher_ = std::move(watcher);
}

bool script::failed() const {
    return program_ && program_->failed;
}

int script::error_boxes() const {
    return program_ ? program_->error_boxes : 0;
}

}  // namespace standin
