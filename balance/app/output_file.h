// Where every command's text goes: standard output, or a report file. The
// text passes through one buffer that the system's own write calls empty,
// so that a write that fails (a full disk, a pipe closed by its reader) is
// known at once, with the system's reason for it.
#pragma once

#include <iostream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tarnvale_balance {

class terminal_buffer;

// A write that failed: "cannot write standard output: No space left on
// device".
struct write_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every command's exit status when a write fails.
inline constexpr int write_failed_status = 2;

class output_file {
  public:
    // Standard output.
    output_file();
    // A file, created or emptied; a write_error when it cannot be opened.
    // what names it in messages: "the report page.html".
    output_file(const std::string& path, const std::string& what);
    // Text kept in memory, appended to *into as it is written out: the
    // server's answers (app/serve_command.h) are the bytes the command line
    // writes to standard output or to a file.
    explicit output_file(std::string* into);
    // Closes a file without a word: an exception is on its way.
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    std::ostream& stream() { return stream_; }
    // A write_error when any write so far has failed; the text buffered
    // until then is left for later.
    void check();
    // Everything written out (and a file closed); a write_error when any
    // of it failed.
    void close();

  private:
    class buffer;
    std::unique_ptr<buffer> buffer_;
    std::unique_ptr<terminal_buffer> shown_;  // standard output's, as a terminal shows it
    std::ostream stream_;
};

// Where a command's other texts go: its warnings, and its report page.
struct side_outputs {
    std::ostream* warnings = &std::cerr;
    // The report page kept here rather than written to its file (whose name
    // the messages still give).
    std::string* report = nullptr;
    // A run that writes its report page writes nothing else.
    bool report_alone = false;
};

// The report page's output: the file, or side's text.
std::unique_ptr<output_file> open_report(const side_outputs& side, const std::string& file);

// A reader that closes its end of the pipe makes the next write fail with
// a reason (on POSIX systems the signal that would end the program without
// a word is ignored).
void fail_writes_to_closed_pipes();

}  // namespace tarnvale_balance
