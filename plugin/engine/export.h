// How the plug-in's functions are exported to the engine's scripts.
//
// Every export is a plain C function with an undecorated name, the cdecl
// convention (arguments pushed right to left, the caller removes them), 0 to 4
// arguments of 32 bits and one 32-bit result. Exports without a meaningful
// result return 0.
#pragma once

#if defined(_WIN32)
#define BRANNOCK_EXPORT extern "C" __declspec(dllexport)
#define BRANNOCK_CDECL __cdecl
#else
#define BRANNOCK_EXPORT extern "C" __attribute__((visibility("default")))
#define BRANNOCK_CDECL __attribute__((cdecl))
#endif
