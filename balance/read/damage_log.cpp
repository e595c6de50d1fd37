/*
 * Reads a damage log through one fixed buffer and hands out its accounts one at a time, checking
 * the form of every line it takes. next pulls lines from next_line and passes them to take, which
 * compares each with the entry of account::lines that is due and has take_value store its values.
 * next_index_ counts the lines taken of the open account. A wrong line goes to fail, which records
 * it and sets the reader seeking, so that lines are skipped until the next weapon heading.
 */
#include "read/damage_log.h"

#include <cstring>

namespace tarnvale_balance {
namespace {

namespace account = brannock::account;
using account::value_form;

constexpr std::size_t buffer_size = 1 << 20;

std::string hex_byte(unsigned char c) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

// A line as a message quotes it: shortened when long.
std::string quoted(std::string_view line) {
    constexpr std::size_t most = 80;
    if (line.size() > most) return "\"" + std::string(line.substr(0, most)) + "...\"";
    return "\"" + std::string(line) + "\"";
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "-?[0-9]+", as "%d" writes a number (leading zeros are a matter of the
// number's text, which the check compares).
bool whole_form(std::string_view v) {
    // An empty text and a lone "-" both leave i at the end and are refused, so at least one digit
    // is required.
    std::size_t i = !v.empty() && v[0] == '-' ? 1 : 0;
    if (i == v.size()) return false;
    for (; i < v.size(); ++i)
        if (!is_digit(v[i])) return false;
    return true;
}

// "-?[0-9]+\.[0-9]{6}", as "%f" writes a number.
bool real_form(std::string_view v) {
    // The point must stand seven characters from the end: in "12.000000", 9 characters long, that
    // is index 2. The shortest match, "1.000000", has 8. "-.000000" has 8 too, but whole_form
    // refuses the "-" that is left.
    if (v.size() < 8 || v[v.size() - 7] != '.') return false;
    for (std::size_t i = v.size() - 6; i < v.size(); ++i)
        if (!is_digit(v[i])) return false;
    return whole_form(v.substr(0, v.size() - 7));
}

// What line index + 1 of an account must hold, for messages.
std::string expected_line(int index) {
    const account::line& l = account::lines[index];
    const std::string label = quoted(l.label);
    switch (l.form) {
        case value_form::none:
            return "the heading " + label;
        case value_form::whole:
            return label + " and a whole number such as 12";
        case value_form::real:
            return label + " and a number with six decimals such as 12.000000";
        case value_form::weapon_and_move:
            break;
    }
    return label + ", a whole number, " + quoted(account::move_id) + " and a whole number";
}

// The first byte that is no printable ASCII character, as a message.
std::string unprintable(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // A tab counts as a control character here, and so does 0x7F, which passes neither this
        // test nor the one for 0x80 and above.
        if (c >= 0x20 && c < 0x7F) continue;
        const std::string where = " in column " + std::to_string(i + 1);
        if (c >= 0x80) return "expected ASCII text, found the byte " + hex_byte(c) + where;
        return "expected ASCII text, found the control character " + hex_byte(c) + where;
    }
    return {};
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

log_reader::log_reader(const std::string& path, const std::string& file)
    : in_(std::make_unique<input_file>(path, file, log_input)), buffer_(buffer_size) {
    reading_.file = file;
}

log_reader::~log_reader() = default;

// A line and how it ended; the last line of a log may have no end, or a CR
// alone: a line whose CR is there is whole, whatever became of its LF. A
// line too long for the buffer is handed out in pieces, the first of them
// counted as the line.
bool log_reader::next_line(std::string_view& line, line_end& end) {
    for (;;) {
        // The unread bytes are those from at_ up to size_. The line handed out points into the
        // buffer and holds only until the next call, which may move or overwrite these bytes.
        char* start = buffer_.data() + at_;
        const std::size_t left = size_ - at_;
        if (const void* found = std::memchr(start, '\n', left)) {
            const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(found) - start);
            at_ += n + 1;
            end = n > 0 && start[n - 1] == '\r' ? line_end::crlf : line_end::lf;
            line = std::string_view(start, end == line_end::crlf ? n - 1 : n);
            return true;
        }
        if (eof_ || left == buffer_.size()) {
            if (left == 0) return false;
            at_ = size_;
            // A CR counts as an end only when the input is exhausted; before that, its LF may
            // still be unread.
            const bool cr = eof_ && start[left - 1] == '\r';
            end = cr ? line_end::cr : line_end::none;
            line = std::string_view(start, cr ? left - 1 : left);
            return true;
        }
        // Moving the unfinished line to the front frees the rest of the buffer for reading. There
        // is always room, because a full buffer was handed out above.
        std::memmove(buffer_.data(), start, left);
        at_ = 0;
        size_ = left;
        const std::size_t got = in_->read(buffer_.data() + size_, buffer_.size() - size_);
        size_ += got;
        if (got == 0) eof_ = true;
    }
}

void log_reader::fail(const std::string& message) {
    // Every error is counted, but only the first errors_shown are kept. With no account open, the
    // error is charged to the one that would come next, so next_index_ may be cleared only after
    // the entry is made.
    ++reading_.error_count;
    if (reading_.errors.size() < errors_shown)
        reading_.errors.push_back(
            {reading_.lines, reading_.accounts + (next_index_ == 0 ? 1 : 0), message});
    state_ = state::seeking;
    next_index_ = 0;
}

const logged_account* log_reader::next() {
    std::string_view line;
    line_end end;
    bool piece = false;  // the rest of a line too long for the buffer
    while (next_line(line, end)) {
        if (piece) {
            piece = end == line_end::none && !eof_;
            continue;
        }
        ++reading_.lines;
        // No line end before the end of the input means the buffer was full. The pieces that
        // follow are dropped without counting as lines, and the error is reported once, and only
        // if a line was expected.
        if (end == line_end::none && !eof_) {
            piece = true;
            if (state_ == state::expecting)
                fail("expected a line of at most " + std::to_string(longest_line) +
                     " characters, found a longer one");
            continue;
        }
        if (end == line_end::none) {
            // The log ends inside this line: what there is of it must be
            // the start of the line due, and then the account is cut short.
            if (state_ == state::seeking) break;
            // A cut line fits if it is a beginning of the label due or already runs past it into
            // the value. If the cut falls in a heading, the account is counted here, since take
            // never sees it. Text that fits neither way goes on to take and is reported there.
            const std::string_view label = account::lines[next_index_].label;
            if (unprintable(line).empty() &&
                (starts_with(label, line) || starts_with(line, label))) {
                if (next_index_ == 0) {
                    ++reading_.accounts;
                    reading_.last_account_line = reading_.lines;
                }
                reading_.last_account_lines = next_index_;
                reading_.last_line_partial = true;
                next_index_ = 0;
                break;
            }
        } else if (state_ == state::seeking && line != account::weapon_heading) {
            continue;
        }
        if (take(line)) {
            if (end != line_end::none) {
                // A last line's CR begins the CR LF its LF would end.
                const line_end seen = end == line_end::cr ? line_end::crlf : end;
                // The first accepted line sets the ending for the whole log. Lines skipped while
                // seeking are not compared with it.
                if (log_end_ == line_end::none) {
                    log_end_ = seen;
                    reading_.bare_line_feeds = seen == line_end::lf;
                } else if (seen != log_end_) {
                    fail(log_end_ == line_end::crlf
                             ? "expected the line to end in CR LF as the log's lines do, found "
                               "LF alone"
                             : std::string("expected the line to end in LF alone as the log's "
                                           "lines do, found ") +
                                   (end == line_end::cr ? "CR" : "CR LF"));
                    continue;
                }
            }
            // The caller gets a pointer to the reader's own account, which the next call
            // overwrites. The state stays expecting, so anything but a heading directly after a
            // whole account is an error.
            if (next_index_ == account_lines) {
                next_index_ = 0;
                ++reading_.whole_accounts;
                return &account_;
            }
        }
    }
    // The input ended between two lines of an open account; how many lines it had is kept for the
    // caller.
    if (next_index_ > 0) {
        reading_.last_account_lines = next_index_;
        next_index_ = 0;
    }
    return nullptr;
}

// One line of the account being read; false when it is wrong (reported).
bool log_reader::take(std::string_view line) {
    // This check comes first so that the messages below quote printable text only.
    if (const std::string fault = unprintable(line); !fault.empty()) {
        fail(fault);
        return false;
    }
    if (line.size() > longest_line) {
        fail("expected a line of at most " + std::to_string(longest_line) +
             " characters, found one of " + std::to_string(line.size()));
        return false;
    }
    if (line == account::weapon_heading) {
        if (next_index_ > 0) {
            // fail clears next_index_, so the count is saved first. The error is charged to the
            // account cut short, because the new one is counted only afterwards; the lines below
            // then undo the seeking state, so the new account is read and not skipped.
            const int had = next_index_;
            fail("expected line " + std::to_string(had + 1) + " of the account, " +
                 expected_line(had) + ", found the first line of another account: this one has " +
                 std::to_string(had) + (had == 1 ? " line" : " lines"));
        }
        ++reading_.accounts;
        account_.number = reading_.accounts;
        account_.first_line = reading_.lines;
        reading_.last_account_line = reading_.lines;
        state_ = state::expecting;
        next_index_ = 1;
        store_ = account_.storage;
        account_.values[0] = {};
        return true;
    }
    const account::line& expected = account::lines[next_index_];
    // A heading must match in full, while for the other forms the label is only the start and the
    // rest goes to take_value.
    if (next_index_ == 0 || !starts_with(line, expected.label) ||
        (expected.form == value_form::none && line != expected.label)) {
        fail("expected " + std::string(next_index_ == 0 ? "an account's first line, " : "") +
             expected_line(next_index_) + ", found " + quoted(line));
        return false;
    }
    if (!take_value(next_index_, line.substr(expected.label.size()))) {
        fail("expected " + expected_line(next_index_) + ", found " + quoted(line));
        return false;
    }
    ++next_index_;
    return true;
}

bool log_reader::take_value(int index, std::string_view value) {
    std::string_view move_id;
    switch (account::lines[index].form) {
        case value_form::none:
            break;
        case value_form::whole:
            if (!whole_form(value)) return false;
            break;
        case value_form::real:
            if (!real_form(value)) return false;
            break;
        case value_form::weapon_and_move: {
            const std::size_t between = value.find(account::move_id);
            if (between == std::string_view::npos) return false;
            // sizeof counts the array's closing null, hence the - 1. The rest of the line splits
            // into weapon number, label and move number, and both numbers must be whole.
            move_id = value.substr(between + sizeof account::move_id - 1);
            value = value.substr(0, between);
            if (!whole_form(value) || !whole_form(move_id)) return false;
            break;
        }
    }
    // The text is copied because value points into the read buffer, which later lines reuse.
    // Values lie one after another in storage from where the heading set store_, so storage must
    // have room for those of a whole account.
    std::memcpy(store_, value.data(), value.size());
    account_.values[index] = std::string_view(store_, value.size());
    store_ += value.size();
    if (!move_id.empty()) {
        std::memcpy(store_, move_id.data(), move_id.size());
        account_.move_id = std::string_view(store_, move_id.size());
        store_ += move_id.size();
    }
    return true;
}

}  // namespace tarnvale_balance
