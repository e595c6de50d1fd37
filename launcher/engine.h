// The three functions of the Acknex engine library that the launcher links by
// name. Whatever engine sits behind them (the real one, or a stand-in for
// development) exports exactly these undecorated cdecl names, so one
// executable runs against either.
#pragma once

#if defined(_WIN32)
#define ACKNEX_IMPORT __declspec(dllimport)
#define ACKNEX_CDECL __cdecl
#else
#define ACKNEX_IMPORT
#define ACKNEX_CDECL __attribute__((cdecl))
#endif

extern "C" {
// Opens the engine with the start-up script (a bare file name); the second
// argument is always null. What it returns is never looked at.
ACKNEX_IMPORT void* ACKNEX_CDECL engine_open(const char* script, const char* options);
// Runs one frame; 0 once the engine has stopped.
ACKNEX_IMPORT int ACKNEX_CDECL engine_frame(void);
ACKNEX_IMPORT void ACKNEX_CDECL engine_close(void);
}
