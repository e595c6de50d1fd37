// Reading a damage log back into its accounts: a file of any size, a piece
// at a time, in a fixed amount of memory. Each account must be the 25 lines
// the plug-in writes (brannock_rules/account.h), each ending in CR LF; a log whose
// lines all end in LF alone (copied through a tool that changed them) is
// read all the same, with a note. Anything else is an error that names the
// line, what was expected and what was found; reading goes on at the next
// line that starts an account.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "brannock_rules/account.h"
#include "tool_error.h"

namespace tarnvale_balance {

inline constexpr int account_lines = brannock::account::line_count;
// No line of an account is longer: its longest label and a number of the
// formatter's room.
inline constexpr std::size_t longest_line = 320;
// Errors kept to show; the rest are counted.
inline constexpr std::size_t errors_shown = 20;

// An account as the log holds it, its lines checked for their labels and
// the form of their numbers. Lines and accounts count from 1.
struct logged_account {
    std::uint64_t number = 0;
    std::uint64_t first_line = 0;  // its heading's
    // The text after each line's label (empty for the three headings); for
    // line 2 the weapon id, and move_id the number after " and move ID ".
    std::string_view values[account_lines];
    std::string_view move_id;

    logged_account() = default;
    logged_account(const logged_account&) = delete;
    logged_account& operator=(const logged_account&) = delete;

    char storage[account_lines * longest_line];
};

struct log_error {
    std::uint64_t line = 0;
    std::uint64_t account = 0;  // the account the line is in, or the one due there
    std::string message;        // "expected ..., found ..."
};

struct log_reading {
    std::string file;
    std::uint64_t lines = 0;
    std::uint64_t accounts = 0;        // every account begun, the broken and the cut ones too
    std::uint64_t whole_accounts = 0;  // handed out by next()
    bool bare_line_feeds = false;      // the log's lines end in LF alone
    // A last account cut short: its whole lines, and whether part of the
    // next one follows them. cut_account() is false when none is.
    int last_account_lines = 0;
    bool last_line_partial = false;
    std::uint64_t last_account_line = 0;  // the last account's heading
    bool cut_account() const { return last_account_lines > 0 || last_line_partial; }
    std::uint64_t error_count = 0;
    std::vector<log_error> errors;  // the first errors_shown
};

// The log cannot be read at all.
struct log_unreadable : tool_error {
    using tool_error::tool_error;
};

class log_reader {
  public:
    // file names the log in messages.
    log_reader(const std::string& path, const std::string& file);
    ~log_reader();
    log_reader(const log_reader&) = delete;
    log_reader& operator=(const log_reader&) = delete;

    // The next whole account (valid until the next call), or null at the end.
    const logged_account* next();
    // What was read so far; complete once next() has returned null.
    const log_reading& reading() const { return reading_; }

  private:
    enum class line_end { none, crlf, lf };
    bool next_line(std::string_view& line, line_end& end);
    void fail(const std::string& message);
    bool take(std::string_view line);
    bool take_value(int index, std::string_view value);

    std::FILE* in_ = nullptr;
    std::vector<char> buffer_;
    std::size_t at_ = 0, size_ = 0;
    bool eof_ = false;
    line_end log_end_ = line_end::none;

    enum class state { expecting, seeking } state_ = state::expecting;
    int next_index_ = 0;  // the account line expected next, 0 to 24
    char* store_ = nullptr;
    logged_account account_;
    log_reading reading_;
};

}  // namespace tarnvale_balance
