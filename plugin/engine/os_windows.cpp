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
    remember();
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

namespace {

// The thread word lives in a TLS slot's pointer value itself, so nothing is
// ever allocated. The slot is taken at the first use (the exports are called
// one at a time, but a compare-exchange keeps two first users from taking
// two) and given back when the library is unloaded. Constant-initialised and
// without a destructor, so nothing runs at load.
class tls_slot {
  public:
    constexpr tls_slot() = default;

    void release() {
        if (index_ == TLS_OUT_OF_INDEXES) return;
        TlsFree(index_);
        index_ = TLS_OUT_OF_INDEXES;
    }

    bool bind() {
        if (index_ != TLS_OUT_OF_INDEXES) return true;
        const DWORD index = TlsAlloc();
        if (index == TLS_OUT_OF_INDEXES) return false;
        const LONG previous = InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&index_),
                                                         static_cast<LONG>(index),
                                                         static_cast<LONG>(TLS_OUT_OF_INDEXES));
        if (previous != static_cast<LONG>(TLS_OUT_OF_INDEXES)) TlsFree(index);
        return true;
    }

    DWORD index() const { return index_; }

  private:
    DWORD index_ = TLS_OUT_OF_INDEXES;
};

tls_slot word_slot;

}  // namespace

std::uint32_t thread_word() {
    if (!word_slot.bind()) return 0;
    return static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(TlsGetValue(word_slot.index())));
}

void set_thread_word(std::uint32_t value) {
    if (word_slot.bind())
        TlsSetValue(word_slot.index(), reinterpret_cast<void*>(static_cast<std::uintptr_t>(value)));
}

}  // namespace brannock::os

namespace brannock::os {

void release_at_unload() {
    exclusive_file::close_all();
    word_slot.release();
}

}  // namespace brannock::os

// The library's load and unload handler, and its entry point: the library is
// linked without the C runtime's DLL start-up code, so nothing runs at load,
// no TLS directory or callback exists and no thread notification costs
// anything. It succeeds for every notification. When the library is unloaded
// (FreeLibrary: no reserved argument) it gives back the log's file and the
// thread word's slot; at the end of the process Windows closes them itself.
// (No export: the linker's --entry names it. Declared first like every
// function of ours with external linkage.)
extern "C" BOOL WINAPI brannock_dll_entry(HINSTANCE, DWORD reason, LPVOID reserved);
extern "C" __attribute__((used)) BOOL WINAPI brannock_dll_entry(HINSTANCE, DWORD reason,
                                                                LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) brannock::os::release_at_unload();
    return TRUE;
}
