// Libraries a job opens when it first needs one, not at start-up: most runs
// never call them, and every library linked in is loaded and relocated at
// each start.
#pragma once

#include <dlfcn.h>

// Looks up `name` in the opened `library` as a function of the type of
// *function; false when it is not there.
template <typename F>
bool Bind(void* library, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(library, name));
  return *function != nullptr;
}
