/*
 * Loads a shared library, finds its exports and unloads it through the Windows loader or dlopen,
 * and redirects imports by editing the loaded image in memory. redirect_import takes the handle
 * that open_library returned, walks the import structures in the image, and hands a matching slot
 * to replace_slot, which writes the new address and returns the old one. Nothing is kept between
 * calls, so the caller holds both the handle and the returned address. Outside Windows the walk
 * reads 32-bit x86 ELF structures only.
 */
#include "standin/library.h"

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace standin {

void* open_library(const std::string& path, std::string* error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr)
        *error = path + ": expected a plug-in library to load, found none it can load (error " +
                 std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(module);
#else
    // Every import bound now: a slot redirect_import points elsewhere is
    // never rewritten by a lazy binding afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        *error = path + ": expected a plug-in library to load, found none it can load (" +
                 dlerror() + ")";
    return library;
#endif
}

void* library_symbol(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

void close_library(void* library) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

namespace {

// A slot is a pointer in the loaded image through which the library reaches an imported function.
// The old value is read first because the write destroys it.
void* replace_slot(void** slot, void* replacement) {
    void* before = *slot;
#if defined(_WIN32)
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = replacement;
    // Puts back the protection saved above. The last argument must still be a valid pointer, since
    // VirtualProtect fails without a place to store the old value.
    VirtualProtect(slot, sizeof *slot, protection, &protection);
#else
    // The slot may lie in the part made read-only after loading (RELRO).
    const auto page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // mprotect needs a page-aligned address, so the low bits are cleared: with 4096-byte pages,
    // 0x5678 becomes 0x5000.
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(slot) & ~(page_size - 1);
    mprotect(reinterpret_cast<void*>(page), page_size, PROT_READ | PROT_WRITE);
    *slot = replacement;
#endif
    return before;
}

}  // namespace

#if defined(_WIN32)

void* redirect_import(void* library, const char* dll, const char* function, void* replacement) {
    // An HMODULE is the address where the image is mapped, and the offsets in its headers count
    // from there.
    auto* base = static_cast<unsigned char*>(library);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name != 0; ++d) {
        // DLL names match whatever their case, while the function name below must match exactly.
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk));
        // Both arrays advance in step: the entry that names a function has the same index as the
        // slot holding its address.
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal holds a number where others hold the offset of a name, so there
            // is no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
            return replace_slot(reinterpret_cast<void**>(&slots->u1.Function), replacement);
        }
    }
    return nullptr;
}

#else

// The library's relocations of function's slots, in its global offset table:
// a call through the procedure linkage table (R_386_JMP_SLOT) or a direct
// load of the address (R_386_GLOB_DAT).
void* redirect_import(void* library, const char*, const char* function, void* replacement) {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
    const Elf32_Addr base = map->l_addr;
    // glibc relocates these addresses of the dynamic section in place when
    // it loads the library; a loader that does not leaves them below the base.
    auto at = [base](Elf32_Addr a) { return a < base ? a + base : a; };
    const Elf32_Sym* symbols = nullptr;
    const char* names = nullptr;
    const Elf32_Rel* tables[2] = {nullptr, nullptr};
    std::size_t sizes[2] = {0, 0};
    // The entries may come in any order, so the addresses and sizes are all gathered before a
    // table is read.
    for (const Elf32_Dyn* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB) symbols = reinterpret_cast<const Elf32_Sym*>(at(d->d_un.d_ptr));
        if (d->d_tag == DT_STRTAB) names = reinterpret_cast<const char*>(at(d->d_un.d_ptr));
        if (d->d_tag == DT_JMPREL)
            tables[0] = reinterpret_cast<const Elf32_Rel*>(at(d->d_un.d_ptr));
        if (d->d_tag == DT_PLTRELSZ) sizes[0] = d->d_un.d_val;
        if (d->d_tag == DT_REL) tables[1] = reinterpret_cast<const Elf32_Rel*>(at(d->d_un.d_ptr));
        if (d->d_tag == DT_RELSZ) sizes[1] = d->d_un.d_val;
    }
    if (symbols == nullptr || names == nullptr) return nullptr;
    void* before = nullptr;
    for (int t = 0; t < 2; ++t) {
        // The sizes are in bytes: 24 bytes of 8-byte entries make 3 relocations. An absent table
        // is skipped through its null pointer.
        for (std::size_t i = 0; tables[t] != nullptr && i < sizes[t] / sizeof(Elf32_Rel); ++i) {
            const Elf32_Rel& r = tables[t][i];
            const unsigned type = ELF32_R_TYPE(r.r_info);
            if (type != R_386_JMP_SLOT && type != R_386_GLOB_DAT) continue;
            if (std::strcmp(names + symbols[ELF32_R_SYM(r.r_info)].st_name, function) != 0)
                continue;
            // r_offset counts from the load base, so the base is added without the test in at. The
            // search goes on after a match, because a function may have a slot in both tables; the
            // first old address is the one returned.
            void* old = replace_slot(reinterpret_cast<void**>(base + r.r_offset), replacement);
            if (before == nullptr) before = old;
        }
    }
    return before;
}

#endif

}  // namespace standin
