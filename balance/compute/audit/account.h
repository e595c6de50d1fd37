// A damage log's accounts as the audit takes them: each the 25 lines the
// plug-in writes (brannock_rules/account.h), its values still as text, and
// what reading the log found on the way (read/damage_log.h reads them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brannock_rules/account.h"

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

// Where the audit takes its accounts from, one at a time.
class account_source {
  public:
    // The next whole account (valid until the next call), or null at the end.
    virtual const logged_account* next() = 0;
    // What was read so far; complete once next() has returned null.
    virtual const log_reading& reading() const = 0;

  protected:
    ~account_source() = default;
};

}  // namespace tarnvale_balance
