/*
 * Reads files whole under a byte limit, walks a text line by line, and writes files while keeping
 * the first failure. read_file first settles from the path's status what stands there, then has
 * read_open_file fetch the bytes and enforce the limit again as they arrive. Failures come back as
 * the "found" part of a message, which read_error frames with the path and the limit. A
 * file_writer keeps its own error from opening through to close, and only a successful close tells
 * that the text got out. write_file builds on that and removes what it could not finish.
 */
#include "standin/file_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

namespace standin {
namespace {

namespace fs = std::filesystem;

// An errno of 0 is reported as EIO, so that a failure never reads as success.
std::string reason(int error) {
    return std::strerror(error == 0 ? EIO : error);
}

// What a path that is no regular file is, as an error's found part; "" for
// one that may be read (a regular file or a pipe).
std::string unreadable_kind(fs::file_type type) {
    switch (type) {
        case fs::file_type::regular:
        case fs::file_type::fifo:
            return "";
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::character:
        case fs::file_type::block:
            return "a device, not a regular file";
        case fs::file_type::socket:
            return "a socket, not a regular file";
        default:
            return "something that is not a regular file";
    }
}

// Reads what the open file gives, a part at a time, until its end or one
// byte past most; a regular file's size, known beforehand, is room enough for
// all of it unless it grows.
file_read read_open_file(std::FILE* in, std::size_t most, std::size_t expected, bool regular) {
    file_read r;
    std::size_t held = 0;
    try {
        std::vector<char> part(64 * 1024);
        r.text.reserve(std::min(expected, most) + 1);
        while (held <= most) {
            // Asks for one byte past the limit, to tell a full file from one too large. With most
            // at 100, wanted is 101: a file of 100 bytes gives a short read and passes, one of 101
            // leaves held above most.
            const std::size_t wanted = std::min(part.size(), most + 1 - held);
            const std::size_t got = std::fread(part.data(), 1, wanted, in);
            r.text.append(part.data(), got);
            held += got;
            // A short read means the end or an error; ferror below tells which.
            if (got < wanted) break;
        }
    } catch (const std::bad_alloc&) {
        r.text = std::string();
        r.found = "that memory ran out while reading it";
        if (held > 0) r.found += " (after " + std::to_string(held) + " bytes)";
        return r;
    }
    if (std::ferror(in)) {
        r.found = "a file it cannot read (" + reason(errno) + ")";
    } else if (held > most) {
        r.found = "more than " + std::to_string(most) + " bytes" +
                  (regular ? " (it grew while it was read)" : "");
    } else {
        r.read = true;
        return r;
    }
    r.text = std::string();
    return r;
}

}  // namespace

file_read read_file(const std::string& path, std::size_t most) {
    file_read r;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before error, because status can set the error code for a missing path too.
    if (status.type() == fs::file_type::not_found) {
        r.missing = true;
        r.found = "no such file";
        return r;
    }
    if (error) {
        r.found = "a file it cannot read (" + error.message() + ")";
        return r;
    }
    r.found = unreadable_kind(status.type());
    if (!r.found.empty()) return r;
    const bool regular = status.type() == fs::file_type::regular;
    std::uintmax_t size = 0;
    if (regular) {
        // When the size cannot be had, reading goes on with an expected size of 0 and the limit is
        // kept by read_open_file alone.
        size = fs::file_size(path, error);
        if (!error && size > most) {
            r.found = std::to_string(size) + " bytes";
            return r;
        }
    }
    // Binary, so that the bytes count as they are stored and line_reader sees the line ends
    // unchanged.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        r.found = "a file it cannot read (" + reason(errno) + ")";
        return r;
    }
    r = read_open_file(in, most, error ? 0 : static_cast<std::size_t>(size), regular);
    std::fclose(in);
    return r;
}

std::string read_error(const std::string& path, const std::string& what, std::size_t most,
                       const std::string& found) {
    return path + ": expected " + what + " of at most " + std::to_string(most) + " bytes, found " +
           found;
}

bool line_reader::next(std::string_view* line) {
    if (at_ >= text_.size()) return false;
    ++number_;
    const std::size_t end = text_.find_first_of("\r\n", at_);
    if (end == std::string_view::npos) {
        *line = text_.substr(at_);
        at_ = text_.size();
        return true;
    }
    *line = text_.substr(at_, end - at_);
    at_ = end + 1;
    if (text_[end] == '\r') {
        if (at_ < text_.size() && text_[at_] == '\n') {
            ++at_;
        } else {
            if (lone_cr_ends_++ == 0) first_lone_cr_line_ = number_;
        }
    }
    return true;
}

file_writer::file_writer(const std::string& path, const std::string& what, mode how)
    : path_(path), what_(what) {
    file_ = std::fopen(path.c_str(), how == mode::append ? "ab" : "wb");
    if (file_ != nullptr) return;
    // Saved before is_directory, which may change errno.
    const int why = errno;
    std::error_code error;
    fail(fs::is_directory(path, error) ? "a folder" : "no file it can write (" + reason(why) + ")");
}

file_writer::~file_writer() {
    if (file_ != nullptr) std::fclose(file_);
}

void file_writer::fail(const std::string& found) {
    if (error_.empty()) error_ = path_ + ": expected " + what_ + " to write, found " + found;
}

bool file_writer::write(std::string_view text) {
    if (file_ == nullptr || failed()) return false;
    // Success may only mean that the text is buffered; a full disk can show as late as close().
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        fail("that writing it failed (" + reason(errno) + ")");
    return !failed();
}

bool file_writer::close() {
    if (file_ == nullptr) return !failed();
    std::FILE* file = file_;
    // Cleared first, so that neither a second close() nor the destructor closes the file again.
    file_ = nullptr;
    // The flush apart from the close: a full disk is said as a failed write.
    if (!failed() && std::fflush(file) != 0) fail("that writing it failed (" + reason(errno) + ")");
    if (std::fclose(file) != 0) fail("that closing it failed (" + reason(errno) + ")");
    return !failed();
}

std::string write_file(const std::string& path, const std::string& what, std::string_view text) {
    file_writer out(path, what);
    // Noted before writing: a path that could not be opened is left as it was, and one that is no
    // regular file, such as a pipe, is not removed either.
    const bool opened = !out.failed();
    out.write(text);
    if (out.close()) return "";
    std::error_code error;
    if (opened && fs::is_regular_file(path, error)) fs::remove(path, error);
    return out.error();
}

}  // namespace standin
