// How the plug-in's functions are exported to the engine's scripts.
//
// Every export is a plain C function with an undecorated name, the cdecl
// convention (arguments pushed right to left, the caller removes them), 0 to 4
// arguments of 32 bits and one 32-bit result. Exports without a meaningful
// result return 0.
//
// Any caller the 32-bit ABI allows may call them: an engine's script machine
// may keep the stack aligned to 4 bytes only, while GCC's 32-bit Linux code
// assumes 16 and spills SSE registers with aligned moves. Every export
// therefore realigns its own frame on entry (Windows code assumes 4 and
// realigns where it needs to anyway; the attribute makes both alike).
#pragma once

#if defined(_WIN32)
#define BRANNOCK_EXPORT extern "C" __declspec(dllexport) __attribute__((force_align_arg_pointer))
#define BRANNOCK_CDECL __cdecl
#else
#define BRANNOCK_EXPORT extern "C" __attribute__((visibility("default"), force_align_arg_pointer))
#define BRANNOCK_CDECL __attribute__((cdecl))
#endif
