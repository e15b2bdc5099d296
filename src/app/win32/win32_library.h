#pragma once
// Functions of system libraries the window loads only when it first needs them, so that a start loads
// none of them.
#include <windows.h>

namespace win32face {

/// A library of the system's own folder (never one of the program's folder or the current one),
/// loaded now; null where it is missing.
inline HMODULE systemLibrary(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

/// The function `name` of `library` (null: not loaded) as the type it is declared with; null where the
/// library or the function is missing.
template <class Function>
Function* libraryFunction(HMODULE library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace win32face
