// The libraries this layer loads with dlopen on first use instead of
// linking them (libcurl, SQLite, libsodium), so that a program that never
// needs one does not load it at every start.
#pragma once

#include <dlfcn.h>

namespace win::internal {

// Points function at the function of that name in library (a dlopen
// handle), with its own type; false when the library has none.
template <class Function>
bool Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace win::internal
