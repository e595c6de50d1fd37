/*
 * Turns CLI11's parsing into the messages and exit statuses of the commands. The callbacks of the
 * options run inside app.parse and report bad text by throwing CLI::ValidationError, which
 * parse_command_line catches together with CLI11's other parse errors. A value is therefore
 * checked and stored before the command goes on.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/output_file.h"
#include "compute/tool_error.h"
#include "read/decimal.h"

namespace tarnvale_balance {

namespace {

// CLI11's message with every word of the command line longer than a
// message quotes cut short, wherever it stands in it.
std::string cut_words(std::string message, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.size() <= quoted_bytes) continue;
        const std::string cut = in_message(word);
        // The search goes on behind the cut text, so what was just put in is not searched again.
        for (std::size_t at = message.find(word); at != std::string::npos;
             at = message.find(word, at + cut.size()))
            message.replace(at, word.size(), cut);
    }
    return message;
}

}  // namespace

std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv, std::ostream& err) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::ostringstream help, error;
        // CLI11 throws for --help too, with exit code 0. app.exit sorts the text into help or
        // error, and every other code becomes 2 below.
        const int status = app.exit(e, help, error);
        if (status != 0) {
            err << cut_words(error.str(), argc, argv);
            return 2;
        }
        // --help: its text is output as any other, and may fail to be written.
        try {
            output_file out;
            out.stream() << help.str();
            out.close();
        } catch (const write_error& failed) {
            err << app.get_name() << ": " << failed.what() << '\n';
            return write_failed_status;
        }
        return 0;
    }
    return std::nullopt;
}

template <class T>
CLI::Option* add_whole_option(CLI::App& app, const std::string& name, T& value, T least, T most,
                              const std::string& description) {
    // value is held by reference, so the caller's variable must live until parsing is done; the
    // rest is copied, as the callback runs after add_whole_option has returned. An option not
    // given leaves value as the caller set it.
    const auto read = [&value, name, least, most](const std::string& text) {
        std::string fault;
        const std::optional<cpp_int> n = read_whole(text, &fault);
        const std::string origin = name + " " + in_message(text);
        if (!fault.empty()) throw CLI::ValidationError(origin + ": " + fault);
        const std::string range =
            "expected a whole number from " + std::to_string(least) + " to " + std::to_string(most);
        if (!n)
            throw CLI::ValidationError(origin + ": " + range + ", found '" + in_message(text) +
                                       "'");
        // Compared as cpp_int, before the cast: 4294967297 cast first to a 32-bit unsigned would
        // be 1 and pass as a count of threads.
        if (*n < least || *n > most) throw CLI::ValidationError(origin + ": " + range);
        value = static_cast<T>(*n);
    };
    return app.add_option_function<std::string>(name, read, description)->type_name("N");
}

// The template's body is in this file alone, so a type needs its instantiation here or its callers
// do not link.
template CLI::Option* add_whole_option<int>(CLI::App&, const std::string&, int&, int, int,
                                            const std::string&);
template CLI::Option* add_whole_option<unsigned>(CLI::App&, const std::string&, unsigned&, unsigned,
                                                 unsigned, const std::string&);
template CLI::Option* add_whole_option<std::uint64_t>(CLI::App&, const std::string&, std::uint64_t&,
                                                      std::uint64_t, std::uint64_t,
                                                      const std::string&);

}  // namespace tarnvale_balance
