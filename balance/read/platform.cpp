/*
 * Converts names between UTF-8 and the form the system takes, and opens files by them. In the
 * Windows half a name goes through wide_name on its way to a wide system call, and the command
 * line's words come back through utf8_name; the other half hands the bytes over unchanged. In
 * both, the command line keeps its words in one vector and points into them from a second, filled
 * only once the first is whole.
 */
#include "read/platform.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace tarnvale_balance {

#ifdef _WIN32

std::string utf8_name(const std::wstring& name) {
    std::string text;
    for (std::size_t at = 0; at < name.size(); ++at) {
        char32_t code = name[at];
        // A high surrogate with a low one after it makes one code, the index stepping past the
        // second: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. One without its pair keeps
        // its own value and is written below as three bytes.
        if (code >= 0xD800 && code < 0xDC00 && at + 1 < name.size() && name[at + 1] >= 0xDC00 &&
            name[at + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (name[++at] - 0xDC00);
        if (code < 0x80) {
            text += static_cast<char>(code);
            continue;
        }
        static constexpr unsigned char leads[] = {0, 0xC0, 0xE0, 0xF0};
        const int continuations = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        text += static_cast<char>(leads[continuations] | (code >> (6 * continuations)));
        for (int k = continuations - 1; k >= 0; --k)
            text += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
    }
    return text;
}

std::wstring wide_name(const std::string& name) {
    std::wstring wide;
    for (std::size_t at = 0; at < name.size();) {
        const auto lead = static_cast<unsigned char>(name[at]);
        // A byte that begins no character (of UTF-8, or of a lone surrogate's
        // three bytes) stands for U+FFFD, as a name never made here.
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool whole = length > 0 && at + length <= name.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[at + k]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses a code written in more bytes than it needs: E0 80 80 decodes to 0, under the
        // 0x800 that three bytes start from. Only one byte is then skipped, so a good character
        // right after a broken one is still read. Surrogate codes pass, which lets utf8_name's
        // lone ones return.
        if (!whole || code < least[length] || code > 0x10FFFF) {
            wide += L'\xFFFD';
            ++at;
            continue;
        }
        at += length;
        if (code < 0x10000) {
            wide += static_cast<wchar_t>(code);
        } else {
            wide += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return wide;
}

utf8_command_line::utf8_command_line(int, char**) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; words != nullptr && i < count; ++i) words_.push_back(utf8_name(words[i]));
    LocalFree(words);
    // Pointers are taken only after the last word is stored: a vector that grows moves its
    // strings, and a short string's characters move with it.
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
}

std::filesystem::path system_path(const std::string& name) {
    return std::filesystem::path(wide_name(name));
}

std::FILE* open_file(const std::string& name, const char* mode) {
    return _wfopen(wide_name(name).c_str(), wide_name(mode).c_str());
}

int create_file(const std::string& name) {
    // Binary mode keeps the C runtime from writing each line feed as a carriage return and a line
    // feed.
    return _wopen(wide_name(name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}

int open_for_reading(const std::string& name) {
    return _wopen(wide_name(name).c_str(), _O_RDONLY | _O_BINARY);
}

#else

utf8_command_line::utf8_command_line(int argc, char** argv) : words_(argv, argv + argc) {
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
}

std::filesystem::path system_path(const std::string& name) {
    return std::filesystem::path(name);
}

std::FILE* open_file(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

int create_file(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

int open_for_reading(const std::string& name) {
    return ::open(name.c_str(), O_RDONLY | O_LARGEFILE);
}

#endif

}  // namespace tarnvale_balance
