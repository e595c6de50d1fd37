#include "app/terminal_text.h"

#include <iostream>
#include <string_view>

#include "common/shown_text.h"

namespace tarnvale_balance {

namespace {

// Bytes are gathered up to this many before they are shown and passed on.
constexpr std::size_t gathered = 8192;

// The length of text without a UTF-8 character its last bytes begin but do
// not finish (at most three bytes: a character has four at most).
std::size_t whole_characters(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation: its lead is further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? text.size() - back : text.size();
    }
    return text.size();
}

}  // namespace

terminal_buffer::terminal_buffer(std::streambuf* target) : target_(target) {}

terminal_buffer::~terminal_buffer() {
    finish();
}

bool terminal_buffer::finish() {
    return pass_on(true) && target_->pubsync() == 0;
}

bool terminal_buffer::pass_on(bool everything) {
    const std::size_t ready = everything ? waiting_.size() : whole_characters(waiting_);
    if (ready == 0) return true;
    const std::string shown = tarnvale::shown_lines(std::string_view(waiting_).substr(0, ready));
    waiting_.erase(0, ready);
    const auto size = static_cast<std::streamsize>(shown.size());
    return target_->sputn(shown.data(), size) == size;
}

terminal_buffer::int_type terminal_buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
}

std::streamsize terminal_buffer::xsputn(const char* s, std::streamsize n) {
    waiting_.append(s, static_cast<std::size_t>(n));
    if (waiting_.size() >= gathered && !pass_on(false)) return 0;
    return n;
}

int terminal_buffer::sync() {
    return pass_on(false) && target_->pubsync() == 0 ? 0 : -1;
}

terminal_streams::terminal_streams()
    : out_(std::cout.rdbuf()), error_(std::cerr.rdbuf()), shown_out_(out_), shown_error_(error_) {
    std::cout.rdbuf(&shown_out_);
    std::cerr.rdbuf(&shown_error_);
}

terminal_streams::~terminal_streams() {
    std::cout.flush();
    std::cerr.flush();
    shown_out_.finish();
    shown_error_.finish();
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(error_);
}

}  // namespace tarnvale_balance
