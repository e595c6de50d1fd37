/*
 * Ties each operator's spelling to its operation in one table, which the lookups both ways and the
 * list for messages all read.
 */
#include "standin/instructions.h"

#include "standin/message_text.h"

namespace standin {
namespace {

// Rows are listed in messages in this order. A new operation also needs its case in the
// interpreter's evaluate, which otherwise gives back the left operand.
const struct {
    const char* spelling;
    operation what;
} operators[] = {
    {"+", operation::add},        {"-", operation::subtract},  {"*", operation::multiply},
    {"/", operation::divide},     {"<", operation::less},      {"<=", operation::at_most},
    {">", operation::greater},    {">=", operation::at_least}, {"==", operation::equal},
    {"!=", operation::not_equal},
};

}  // namespace

bool operation_of(std::string_view symbol, operation* what) {
    for (const auto& o : operators)
        if (symbol == o.spelling) {
            *what = o.what;
            return true;
        }
    return false;
}

const char* spelling_of(operation what) {
    for (const auto& o : operators)
        if (o.what == what) return o.spelling;
    // operation::none has no row and comes here.
    return "";
}

std::string every_operator() {
    std::string list;
    for (const auto& o : operators) list += (list.empty() ? "" : " ") + std::string(o.spelling);
    return list;
}

std::string no_such_function(const std::string& name) {
    return "expected the name of one of the script's functions, found " + quoted(name);
}

}  // namespace standin
