// The files tarnvale-balance reads (rosters, damage logs), each read only up
// to its limit whatever the path names: a regular file, a pipe, a device
// such as /dev/zero that never ends, or a file that grows while it is read.
// A path that is no regular file is named as what it is ("a folder", "a
// character device", "a pipe") in every message about it, and a regular
// file past the limit is refused before a byte of it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "compute/tool_error.h"

namespace tarnvale_balance {

// A file that cannot be read, or holds more than it may: "/dev/zero (a
// character device): more than the 16777216 bytes (16 MiB) a roster may
// hold".
struct input_error : tool_error {
    using tool_error::tool_error;
};

// What a file is, for its limit and its messages: "a roster", with its
// limit in bytes and that limit as a reader says it ("16 MiB").
struct input_kind {
    const char* what;
    std::uint64_t limit;
    const char* limit_text;
};

class input_file {
  public:
    // Opens path for reading; an input_error when it cannot be opened or is
    // a folder. name is the file's name in messages.
    input_file(const std::string& path, const std::string& name, const input_kind& kind);
    ~input_file();
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    // Up to size bytes into buffer, 0 at the end of the file; an
    // input_error when reading fails or the file holds more than its limit.
    std::size_t read(char* buffer, std::size_t size);

    // "a pipe", "a character device", ...: what the path names, or empty
    // for a regular file.
    const std::string& nature() const { return nature_; }
    // A regular file's size when it was opened (it may grow), else 0.
    std::uint64_t size() const { return size_; }
    // "/dev/zero (a character device)", or the name of a regular file.
    std::string named() const;

  private:
    std::string name_;
    input_kind kind_;
    int fd_ = -1;
    std::string nature_;
    std::uint64_t size_ = 0, read_ = 0;
};

// A whole file, of at most kind.limit bytes; an input_error when it cannot
// be read, holds more, or memory runs out for it.
std::string read_input_file(const std::string& path, const std::string& name,
                            const input_kind& kind);

}  // namespace tarnvale_balance
