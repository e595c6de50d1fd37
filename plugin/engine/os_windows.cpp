#include <windows.h>

#include "engine/os.h"

namespace brannock::os {

void show_error(const char* text) {
    MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR);
}

bool exclusive_file::open_emptied(const char* name) {
    close();
    // No sharing: every other open fails while this handle lives. The sharing
    // check comes before CREATE_ALWAYS empties the file.
    HANDLE file =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

void exclusive_file::write(const char* bytes, std::size_t size) {
    if (!is_open()) return;
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return;
        bytes += written;
        size -= written;
    }
}

void exclusive_file::close() {
    if (!is_open()) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = closed;
}

}  // namespace brannock::os
