// Reading a damage log back into its accounts: a file of up to 1 GiB, a
// piece at a time, in a fixed amount of memory. Each account must be the 25 lines
// the plug-in writes (brannock_rules/account.h), each ending in CR LF; a log whose
// lines all end in LF alone (copied through a tool that changed them) is
// read all the same, with a note. Anything else is an error that names the
// line, what was expected and what was found; reading goes on at the next
// line that starts an account.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compute/audit/account.h"
#include "read/input_file.h"

namespace tarnvale_balance {

// A damage log holds at most 1 GiB, some 1.5 million accounts (the game's
// log grows by some 700 bytes an attack): more is no play session's, and a
// device or a pipe that never ends is read up to there and refused.
inline constexpr input_kind log_input{"a damage log", std::uint64_t{1} << 30, "1 GiB"};

class log_reader : public account_source {
  public:
    // file names the log in messages. A log that cannot be read, or holds
    // more than log_input's limit, is an input_error, as soon as it is known.
    log_reader(const std::string& path, const std::string& file);
    ~log_reader();
    log_reader(const log_reader&) = delete;
    log_reader& operator=(const log_reader&) = delete;

    // The next whole account (valid until the next call), or null at the end.
    const logged_account* next() override;
    // What was read so far; complete once next() has returned null.
    const log_reading& reading() const override { return reading_; }

  private:
    // cr: the log's last line ends in CR, only its LF missing.
    enum class line_end { none, crlf, lf, cr };
    bool next_line(std::string_view& line, line_end& end);
    void fail(const std::string& message);
    bool take(std::string_view line);
    bool take_value(int index, std::string_view value);

    std::unique_ptr<input_file> in_;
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
