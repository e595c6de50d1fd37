// What tarnvale-balance writes to standard output and standard error, shown
// as a terminal can take it whatever the roster, the log or the command line
// held: every byte passes through tarnvale::shown_lines (common/shown_text.h),
// so a control character in a name (an escape that would clear the screen or
// recolour it, a NUL, a carriage return) shows as "U+001B" and a byte that is
// no UTF-8 as "\xFF", while line breaks and well-formed letters such as
// "Grüngift" stay as they are. The JSON document passes unchanged: its names
// are shown the same way before it is written, and nlohmann escapes the rest.
#pragma once

#include <iosfwd>
#include <streambuf>
#include <string>

namespace tarnvale_balance {

// A stream buffer that shows what passes through it on the buffer it wraps.
// A character that a write cuts in two waits for its other bytes; what is
// still waiting when the buffer ends is shown byte by byte. A write the
// wrapped buffer refuses fails here too, so the stream's state tells.
class terminal_buffer : public std::streambuf {
  public:
    explicit terminal_buffer(std::streambuf* target);
    ~terminal_buffer() override;
    terminal_buffer(const terminal_buffer&) = delete;
    terminal_buffer& operator=(const terminal_buffer&) = delete;

    // Shows and passes on everything written, a character cut in two
    // included: true when the wrapped buffer took it all.
    bool finish();

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    bool pass_on(bool everything);

    std::streambuf* target_;
    std::string waiting_;
};

// std::cout and std::cerr through terminal buffers while it lives; their
// own buffers back when it ends.
class terminal_streams {
  public:
    terminal_streams();
    ~terminal_streams();
    terminal_streams(const terminal_streams&) = delete;
    terminal_streams& operator=(const terminal_streams&) = delete;

  private:
    std::streambuf* out_;
    std::streambuf* error_;
    terminal_buffer shown_out_, shown_error_;
};

}  // namespace tarnvale_balance
