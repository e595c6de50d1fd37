// The stand-in's files: every one it or its tools read (the start-up script,
// the declarations of the plug-in's exports, a panel record) is read whole
// but never beyond its limit, whatever stands at its path; every one they
// write says why when it cannot be written. Their lines end at LF, CR LF or a
// lone CR alike.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace standin {

// The most bytes each file may hold, far above any real one: the demo's
// script is 16 KB and the largest the fuzz tests run 1.4 MB; brannock.exports
// is 2 KB; the demo's panel record 16 KB. standin/README.md states them too.
constexpr std::size_t largest_script = 4 * 1024 * 1024;
constexpr std::size_t largest_declarations = 1024 * 1024;
constexpr std::size_t largest_panel_record = 16 * 1024 * 1024;

// A file read whole, or what stood in its place.
struct file_read {
    bool read = false;
    bool missing = false;  // nothing at all at the path
    std::string text;      // when read
    // When not read, what was found, as an error's found part: "no such
    // file", "a folder", "a device, not a regular file", "5242880 bytes",
    // "more than 4194304 bytes", "a file it cannot read (Permission denied)".
    std::string found;
};

// Reads a regular file or a pipe, most bytes at the very most: a larger
// regular file is refused by its size, unread; anything else (a pipe, a file
// that grows while it is read) is refused once it has given one byte more.
// A folder or a device is refused as what it is. Memory that runs out while
// reading is said, as a failure to read.
file_read read_file(const std::string& path, std::size_t most);

// "PATH: expected WHAT of at most MOST bytes, found FOUND".
std::string read_error(const std::string& path, const std::string& what, std::size_t most,
                       const std::string& found);

// A text's lines, one after another. A line ends at LF, at CR LF or at a
// lone CR, as editors show them; the text's last line needs no end.
class line_reader {
  public:
    explicit line_reader(std::string_view text) : text_(text) {}

    // The next line, without its end; false once every line was read.
    bool next(std::string_view* line);
    // The line last read, counting from 1.
    int number() const { return number_; }
    // How many of the lines read so far ended in a lone CR, and the first one.
    int lone_cr_ends() const { return lone_cr_ends_; }
    int first_lone_cr_line() const { return first_lone_cr_line_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    int number_ = 0;
    int lone_cr_ends_ = 0;
    int first_lone_cr_line_ = 0;
};

// A file written a part at a time. The first failure (opening it, a write,
// the flush, the close) is kept with the system's reason, and nothing more
// is written after it.
class file_writer {
  public:
    enum class mode { replace, append };

    // what names the file in the error: "a panel record".
    file_writer(const std::string& path, const std::string& what, mode how = mode::replace);
    ~file_writer();
    file_writer(const file_writer&) = delete;
    file_writer& operator=(const file_writer&) = delete;

    // False once anything failed.
    bool write(std::string_view text);
    // Everything flushed and the file closed; false when anything failed.
    bool close();
    bool failed() const { return !error_.empty(); }
    // "PATH: expected WHAT to write, found ..." with the system's reason;
    // "" while nothing failed.
    const std::string& error() const { return error_; }

  private:
    void fail(const std::string& found);

    std::string path_, what_;
    std::FILE* file_ = nullptr;
    std::string error_;
};

// Writes text as the whole file at path: "" when it was written, else the
// error. A file whose writing failed once opened is removed, so that no part
// of it passes for the whole.
std::string write_file(const std::string& path, const std::string& what, std::string_view text);

}  // namespace standin
