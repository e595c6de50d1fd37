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

// A file opened for writing only and held as exclusively as the system lets a
// program hold a file:
// - On Windows it is opened without sharing: while it is open, every other
//   open of it for reading, writing or deleting fails with a sharing
//   violation, in this process or another.
// - On POSIX systems it carries an exclusive flock, and such locks are
//   advisory: the lock refuses only another flock of the file (another copy
//   of the plug-in, in this process or another, or any program that asks for
//   the lock). A program that opens the file without asking for the lock
//   opens it, and may read, write or empty it.
// Opening empties it, but only once it is held, so a failed open never
// empties a file that another holder keeps.
// Constant-initialised and without a destructor, so a static one costs
// nothing at load; an open one is closed when the library is unloaded, as a C
// runtime closes its open streams (see release_at_unload).
class exclusive_file {
  public:
    constexpr exclusive_file() = default;
    exclusive_file(const exclusive_file&) = delete;
    exclusive_file& operator=(const exclusive_file&) = delete;

    bool open_emptied(const char* name);
    bool is_open() const { return handle_ != closed; }
    // Writes every byte; failures (a full disk) are not reported.
    void write(const char* bytes, std::size_t size);
    void close();

    // Closes every exclusive file still open.
    static void close_all() {
        for (exclusive_file* file = opened_; file != nullptr; file = file->next_) file->close();
    }

  private:
    void remember() {
        if (listed_) return;
        next_ = opened_;
        opened_ = this;
        listed_ = true;
    }

    static constexpr std::intptr_t closed = -1;
    std::intptr_t handle_ = closed;
    // Every file that was ever opened, linked through its own storage so that
    // nothing is allocated.
    exclusive_file* next_ = nullptr;
    bool listed_ = false;
    static inline exclusive_file* opened_ = nullptr;
};

// The calling thread's own 32-bit word, 0 in a thread that never set it; the
// plug-in keeps its random generator's state there. No heap allocation, at a
// thread's first use or ever: the generic thread-local storage of a loaded
// library allocates (glibc's on a thread's first access, mingw's emulated one
// likewise).
std::uint32_t thread_word();
void set_thread_word(std::uint32_t value);

// What the library gives back when it is unloaded: every open exclusive file
// is closed and the thread word's slot returned. Nothing of the plug-in runs
// when it is loaded; this is the only code of ours that runs when it is unloaded
// (the library's unload hook calls it: the DLL entry on Windows, a
// destructor function on Linux).
void release_at_unload();

}  // namespace brannock::os
