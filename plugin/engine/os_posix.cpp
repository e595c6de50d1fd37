#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/os.h"

namespace brannock::os {

void show_error(const char* text) {
    const char caption[] = "Error: ";
    const std::size_t size = std::strlen(text);
    // One write for the whole line so it is not torn by other output.
    char line[512];
    const std::size_t caption_size = sizeof caption - 1;
    const std::size_t text_size =
        size < sizeof line - caption_size - 1 ? size : sizeof line - caption_size - 1;
    std::memcpy(line, caption, caption_size);
    std::memcpy(line + caption_size, text, text_size);
    line[caption_size + text_size] = '\n';
    [[maybe_unused]] ssize_t ignored = ::write(2, line, caption_size + text_size + 1);
}

bool exclusive_file::open_emptied(const char* name) {
    close();
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The lock belongs to this open file description, so a second lock from
    // this very process is refused as well (it is advisory: see os.h). Empty
    // the file only once it is held.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    remember();
    return true;
}

void exclusive_file::write(const char* bytes, std::size_t size) {
    if (!is_open()) return;
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle_), bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void exclusive_file::close() {
    if (!is_open()) return;
    ::close(static_cast<int>(handle_));
    handle_ = closed;
}

namespace {
// Static TLS (the initial-exec model): every thread has the word from its
// start, without the allocation the default model makes on a thread's first
// access to a loaded library's data.
thread_local std::uint32_t the_thread_word __attribute__((tls_model("initial-exec"))) = 0;
}  // namespace

std::uint32_t thread_word() {
    return the_thread_word;
}

void set_thread_word(std::uint32_t value) {
    the_thread_word = value;
}

}  // namespace brannock::os

namespace brannock::os {

void release_at_unload() {
    exclusive_file::close_all();
}

namespace {
// Runs when the library is unloaded (and at a normal end of the process),
// never at load.
__attribute__((destructor)) void unload() {
    release_at_unload();
}
}  // namespace

}  // namespace brannock::os
