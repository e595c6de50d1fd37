// What the workbench asks of the operating system by name, in one place:
// the words of its command line and every file it opens. A name is UTF-8
// text on every platform. On Windows the command line is read, and every
// file opened, through the system's wide (UTF-16) functions, so that any
// name a user can make opens whatever the code page: the narrow functions
// would pass it through the code page, which holds few of the letters a
// name may have. Elsewhere a name is the bytes the system holds, whatever
// they are.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnvale_balance {

// The command line's words in UTF-8, as main's argc and argv (null after
// the last, as the C runtime gives them). Elsewhere than on Windows they
// are main's own words.
class utf8_command_line {
  public:
    utf8_command_line(int argc, char** argv);
    utf8_command_line(const utf8_command_line&) = delete;
    utf8_command_line& operator=(const utf8_command_line&) = delete;

    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// A file's name as the system's file functions take it: for std::ifstream
// and std::filesystem.
std::filesystem::path system_path(const std::string& name);

// std::fopen of a file by its name.
std::FILE* open_file(const std::string& name, const char* mode);

// A file opened for reading: its descriptor for the system's read calls,
// or -1 with errno saying why it cannot be. On 32-bit Linux too it opens a
// file past 2 GB (its size then known, and refused as such).
int open_for_reading(const std::string& name);

// A file created, or emptied, for writing: its descriptor for the system's
// write calls, or -1 with errno saying why it cannot be.
int create_file(const std::string& name);

#ifdef _WIN32
// A Windows name in UTF-8 and back. A name may hold a surrogate that is no
// half of a pair, which no UTF-8 text holds: it is written as the three
// bytes of its code alone, and read back as it was, so that every name the
// system can hold comes back the same.
std::string utf8_name(const std::wstring& name);
std::wstring wide_name(const std::string& name);
#endif

}  // namespace tarnvale_balance
