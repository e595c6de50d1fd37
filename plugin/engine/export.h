// How the plug-in's functions are exported to the engine's scripts.
//
// Every export is a plain C function with an undecorated name, the cdecl
// convention (arguments pushed right to left, the caller removes them), 0 to 4
// arguments of 32 bits and one 32-bit result. Exports without a meaningful
// result return 0, as a no_result.
//
// The exports are declared once, in plugin/brannock.exports; the build makes
// their prototypes from it (brannock_exports.h), which every file that
// defines an export includes.
//
// Any caller the 32-bit ABI allows may call them: an engine's script machine
// may keep the stack aligned to 4 bytes only, while GCC's 32-bit Linux code
// assumes 16 and spills SSE registers with aligned moves. Every export
// therefore realigns its own frame on entry (Windows code assumes 4 and
// realigns where it needs to anyway; the attribute makes both alike).
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define BRANNOCK_EXPORT extern "C" __declspec(dllexport) __attribute__((force_align_arg_pointer))
#define BRANNOCK_CDECL __cdecl
#else
#define BRANNOCK_EXPORT extern "C" __attribute__((visibility("default"), force_align_arg_pointer))
#define BRANNOCK_CDECL __attribute__((cdecl))
#endif

namespace brannock {

// The result of an export declared without one: the 32-bit 0 in the result
// register, as the engine expects of every export, but a type of its own, so
// that the prototypes tell an export without a result from one with a
// number. (An enumeration is returned like the integer it holds; a struct
// would change the calling convention.)
enum class no_result : std::int32_t {};

}  // namespace brannock
