// A plug-in library as the operating system loads it: open, look up an
// export, close, and point one of its imports elsewhere.
#pragma once

#include <string>

namespace standin {

// The library, or null with what failed in *error.
void* open_library(const std::string& path, std::string* error);
void* library_symbol(void* library, const char* name);
void close_library(void* library);

// Points the library's import of function (from dll on Windows; any
// library elsewhere) at replacement. The function it called before, or null
// when the library imports no such function.
void* redirect_import(void* library, const char* dll, const char* function, void* replacement);

}  // namespace standin
