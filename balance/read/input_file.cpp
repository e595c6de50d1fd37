#include "read/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "read/platform.h"

namespace tarnvale_balance {

namespace {

#ifdef _WIN32
using file_status = struct _stat64;
int status_of(int fd, file_status* status) {
    return _fstat64(fd, status);
}
long read_some(int fd, char* buffer, std::size_t size) {
    const auto part = static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30));
    return _read(fd, buffer, part);
}
int close_file(int fd) {
    return _close(fd);
}
#else
// 64-bit sizes on 32-bit Linux too: a log past 2 GB is refused for its size
// rather than for the system's.
using file_status = struct stat64;
int status_of(int fd, file_status* status) {
    return ::fstat64(fd, status);
}
long read_some(int fd, char* buffer, std::size_t size) {
    return static_cast<long>(::read(fd, buffer, size));
}
int close_file(int fd) {
    return ::close(fd);
}
#endif

// What a file's mode says it is, or empty for a regular file.
std::string nature_of(const file_status& status) {
#ifdef _WIN32
    const auto type = status.st_mode & _S_IFMT;
    if (type == _S_IFREG) return "";
    if (type == _S_IFDIR) return "a folder";
    if (type == _S_IFCHR) return "a character device";
    if (type == _S_IFIFO) return "a pipe";
#else
    const auto type = status.st_mode & S_IFMT;
    if (type == S_IFREG) return "";
    if (type == S_IFDIR) return "a folder";
    if (type == S_IFCHR) return "a character device";
    if (type == S_IFIFO) return "a pipe";
    if (type == S_IFBLK) return "a block device";
    if (type == S_IFSOCK) return "a socket";
#endif
    return "no regular file";
}

std::string limit_words(const input_kind& kind) {
    return "the " + std::to_string(kind.limit) + " bytes (" + kind.limit_text + ") " + kind.what +
           " may hold";
}

}  // namespace

input_file::input_file(const std::string& path, const std::string& name, const input_kind& kind)
    : name_(in_message(name)), kind_(kind) {
    const std::string folder = name_ + ": is a folder, not " + kind.what;
    std::error_code error;
    // Windows opens no folder: it is named before it fails.
    if (std::filesystem::is_directory(system_path(path), error)) throw input_error(folder);
    fd_ = open_for_reading(path);
    if (fd_ < 0) throw input_error(name_ + ": cannot be read");
    file_status status{};
    if (status_of(fd_, &status) == 0) {
        nature_ = nature_of(status);
        if (nature_.empty()) size_ = static_cast<std::uint64_t>(status.st_size);
    }
    if (nature_ == "a folder") {
        close_file(fd_);
        throw input_error(folder);
    }
    if (size_ > kind_.limit) {
        close_file(fd_);
        throw input_error(name_ + ": " + std::to_string(size_) + " bytes, more than " +
                          limit_words(kind_));
    }
}

input_file::~input_file() {
    close_file(fd_);
}

std::string input_file::named() const {
    return nature_.empty() ? name_ : name_ + " (" + nature_ + ")";
}

std::size_t input_file::read(char* buffer, std::size_t size) {
    // One byte past the limit is asked for, to tell a file of exactly the
    // limit from one that holds more.
    const std::uint64_t room = kind_.limit + 1 - read_;
    if (size > room) size = static_cast<std::size_t>(room);
    for (;;) {
        const long got = read_some(fd_, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw input_error(named() + ": cannot be read to its end: " + std::strerror(errno));
        read_ += static_cast<std::uint64_t>(got);
        if (read_ > kind_.limit) throw input_error(named() + ": more than " + limit_words(kind_));
        return static_cast<std::size_t>(got);
    }
}

std::string read_input_file(const std::string& path, const std::string& name,
                            const input_kind& kind) {
    input_file in(path, name, kind);
    std::string text;
    std::size_t held = 0;
    try {
        // A regular file in one piece (and a byte to find its end by);
        // anything else as it comes.
        text.resize(static_cast<std::size_t>(in.size()) + 1);
        for (;;) {
            if (held == text.size()) text.resize(2 * text.size() + (std::size_t{1} << 16));
            const std::size_t got = in.read(text.data() + held, text.size() - held);
            if (got == 0) break;
            held += got;
        }
        text.resize(held);
    } catch (const std::bad_alloc&) {
        throw input_error(in.named() + ": memory ran out reading " + kind.what + ", after " +
                          std::to_string(held) + " bytes of it");
    }
    return text;
}

}  // namespace tarnvale_balance
