#include "app/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <streambuf>
#include <vector>

#include "app/terminal_text.h"
#include "compute/tool_error.h"
#include "read/platform.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tarnvale_balance {

namespace {

#ifdef _WIN32
long write_some(int fd, const char* text, std::size_t size) {
    // _write takes an unsigned int: at most a gigabyte at a time.
    const auto part = static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30));
    return _write(fd, text, part);
}
int close_file(int fd) {
    return _close(fd);
}
#else
long write_some(int fd, const char* text, std::size_t size) {
    return static_cast<long>(::write(fd, text, size));
}
int close_file(int fd) {
    return ::close(fd);
}
#endif

constexpr int standard_output = 1;
constexpr int memory = -2;  // no file: the text kept in a string

}  // namespace

// Holds the text until 64 KB of it are there, then writes it out; after a
// failed write it takes no more, and keeps the reason.
class output_file::buffer : public std::streambuf {
  public:
    buffer(int fd, std::string what) : fd_(fd), what_(std::move(what)), space_(64 * 1024) {
        setp(space_.data(), space_.data() + space_.size());
    }
    explicit buffer(std::string* into) : buffer(memory, "the answer") { into_ = into; }

    int fd() const { return fd_; }
    const std::string& what() const { return what_; }
    int failure() const { return failure_; }
    void fail(int reason) {
        if (failure_ == 0) failure_ = reason == 0 ? EIO : reason;
    }
    bool empty() { return sync() == 0; }
    // Everything written out and a file closed: false when anything failed.
    bool close() {
        empty();
        if (fd_ != standard_output && fd_ >= 0 && close_file(fd_) != 0) fail(errno);
        fd_ = -1;
        return failure_ == 0;
    }

  protected:
    int_type overflow(int_type c) override {
        if (!empty()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize size) override {
        if (size <= epptr() - pptr()) {
            std::memcpy(pptr(), text, static_cast<std::size_t>(size));
            pbump(static_cast<int>(size));
            return size;
        }
        // Longer than the room left: what is held, then the text itself.
        if (!empty() || !write_all(text, static_cast<std::size_t>(size))) return 0;
        return size;
    }

    int sync() override {
        const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
        setp(space_.data(), space_.data() + space_.size());
        return write_all(space_.data(), held) ? 0 : -1;
    }

  private:
    bool write_all(const char* text, std::size_t size) {
        if (into_ != nullptr && fd_ == memory) {
            into_->append(text, size);
            return true;
        }
        if (size > 0 && fd_ < 0) fail(EBADF);
        while (failure_ == 0 && size > 0) {
            const long written = write_some(fd_, text, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                fail(errno);
                break;
            }
            text += written;
            size -= static_cast<std::size_t>(written);
        }
        return failure_ == 0;
    }

    int fd_;
    std::string what_;
    std::vector<char> space_;
    int failure_ = 0;
    std::string* into_ = nullptr;  // the text kept in memory, for fd_ == memory
};

// Standard output is what a terminal shows: its text passes through a
// terminal buffer (app/terminal_text.h) on its way to the system's buffer.
output_file::output_file()
    : buffer_(std::make_unique<buffer>(standard_output, "standard output")),
      shown_(std::make_unique<terminal_buffer>(buffer_.get())),
      stream_(shown_.get()) {}

output_file::output_file(const std::string& path, const std::string& what) : stream_(nullptr) {
    const int fd = create_file(path);
    if (fd < 0) throw write_error("cannot write " + what + ": " + std::strerror(errno));
    buffer_ = std::make_unique<buffer>(fd, what);
    stream_.rdbuf(buffer_.get());
}

output_file::output_file(std::string* into)
    : buffer_(std::make_unique<buffer>(into)), stream_(buffer_.get()) {}

output_file::~output_file() {
    if (shown_) shown_->finish();
    if (buffer_) buffer_->close();
}

void output_file::check() {
    if (buffer_->failure() != 0)
        throw write_error("cannot write " + buffer_->what() + ": " +
                          std::strerror(buffer_->failure()));
}

void output_file::close() {
    if (shown_) shown_->finish();
    buffer_->close();
    stream_.setstate(std::ios::badbit);  // nothing more goes through it
    check();
}

std::unique_ptr<output_file> open_report(const side_outputs& side, const std::string& file) {
    if (side.report != nullptr) return std::make_unique<output_file>(side.report);
    return std::make_unique<output_file>(file, "the report " + in_message(file));
}

void fail_writes_to_closed_pipes() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace tarnvale_balance
