// Runs a built program the way a player starts it: a process of its own in a
// working folder of the test's choosing, with a given command line, its
// standard output and error caught in files of the test program's scratch
// folder (scratch_folder.h), never in the folder it runs in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnvale_test {

struct finished_program {
    int exit_code = -1;
    std::string output;  // standard output
    std::string error;   // standard error
};

// Every name and word is UTF-8 (elsewhere than on Windows, any bytes; on
// Windows a surrogate's three bytes stand for that surrogate alone, which a
// Windows name may hold and no UTF-8 text).
//
// command_line: the words of the command line. On Windows they are joined
// with single spaces into the one string a process receives, passed on
// through the wide (UTF-16) API whatever the code page; on Linux they are
// the argument vector. Empty means no command line at all, not even the
// program's name. engine_trace is passed to the stand-in engine as
// STANDIN_TRACE (empty: no trace).
finished_program run_program(const std::string& program,
                             const std::vector<std::string>& command_line,
                             const std::string& folder, const std::string& engine_trace);

#if !defined(_WIN32)
// The same with its standard output a pipe whose reading end is closed
// before it starts: every write to it fails (output is left empty).
finished_program run_into_closed_pipe(const std::string& program,
                                      const std::vector<std::string>& command_line,
                                      const std::string& folder);
#endif

// A word as the Windows runtime reads it back out of the one command line a
// process receives there: in quotes when it holds a space or a quote, each
// quote and the backslashes before it escaped, so that every platform's
// program sees the same words. Elsewhere the word itself.
std::string command_word(const std::string& word);

// The folder of the running test program, ending in its separator: the
// built programs and their data lie beside it.
std::string program_folder();

// A file's name as the system's own path: on Windows the name's UTF-16,
// which std::filesystem and the file streams open through the wide API,
// whatever the code page; elsewhere its bytes.
std::filesystem::path native_path(const std::string& name);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

}  // namespace tarnvale_test
