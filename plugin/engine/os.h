// The operating-system services the plug-in needs, behind one interface so the
// rules build the same on Windows and on Linux.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brannock::os {

// Reports an error to the player: on Windows a modal message box without an
// owner window, caption "Error", error icon and an OK button, returning when it
// is closed; elsewhere the same caption and text on standard error.
void show_error(const char* text);

// A file opened for writing only and held exclusively: while it is open no
// other open of it, by this process or another, succeeds. Opening empties it,
// but only once it is held, so a failed open never truncates a file in use.
// Constant-initialised, so a static one costs nothing at load; the destructor
// closes it when the library is unloaded.
class exclusive_file {
  public:
    constexpr exclusive_file() = default;
    exclusive_file(const exclusive_file&) = delete;
    exclusive_file& operator=(const exclusive_file&) = delete;
    ~exclusive_file() { close(); }

    bool open_emptied(const char* name);
    bool is_open() const { return handle_ != closed; }
    // Writes every byte; failures (a full disk) are not reported.
    void write(const char* bytes, std::size_t size);
    void close();

  private:
    static constexpr std::intptr_t closed = -1;
    std::intptr_t handle_ = closed;
};

// The calling thread's own 32-bit word, 0 in a thread that never set it; the
// plug-in keeps its random generator's state there. No heap allocation, at a
// thread's first use or ever: the generic thread-local storage of a loaded
// library allocates (glibc's on a thread's first access, mingw's emulated one
// likewise).
std::uint32_t thread_word();
void set_thread_word(std::uint32_t value);

}  // namespace brannock::os
