// The kinds of the script's values, and the declarations of a plug-in's
// exports: one file beside the plug-in library, named after it
// (brannock.exports for brannock.dll and libbrannock.so), one export a line,
// "NAME KIND:ROLE ... -> KIND", the format plugin/brannock.exports describes
// in its header.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace standin {

// function: an engine string whose text names one of the script's
// functions (the plug-in looks it up with engine_getscript); a string goes
// there. unknown: the kind of a name whose line was refused, which goes
// anywhere so that its later uses add no errors of their own.
enum class value_kind { number, string, entity, text, function, vars, unknown };

// "number", "text reference": the kind's one phrase, which the two below
// complete.
std::string noun_of(value_kind kind);
// "a number", "an entity", "the engine variable block": what goes somewhere.
std::string a_kind(value_kind kind);
// "the number", "the text reference": what a name is.
std::string the_kind(value_kind kind);
// Whether a value of kind given may go where kind wanted is declared.
bool goes_where(value_kind given, value_kind wanted);

struct export_argument {
    value_kind kind;
    std::string role;  // "defender"
};

struct export_declaration {
    std::string name;
    std::vector<export_argument> arguments;
    bool has_result = false;
    value_kind result = value_kind::number;
    int line = 0;
};

struct export_declarations {
    std::string plugin;                            // "brannock"
    std::vector<export_declaration> exports;       // in the file's order
    std::map<std::string, std::size_t> positions;  // name -> index in exports

    const export_declaration* find(const std::string& name) const;
};

// The declarations file for a plug-in library's path.
std::string declarations_path(const std::string& plugin_path);
// Reads declarations; false, with every error in *errors, for a malformed file.
bool parse_declarations(const std::string& file, const std::string& text, export_declarations* out,
                        std::vector<std::string>* errors);

// The file name of a path, without its folder.
std::string file_name_of(const std::string& path);

}  // namespace standin
