// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// The libraries a run loads at their first use instead of linking them
// (libvterm; the captures' libsndfile, libsamplerate, libpng, libogg): each
// is opened into the global scope, so that the default scope finds its
// functions, and a preloaded library's before them.

#include <dlfcn.h>

#include <string>

namespace vorsel {

// Empty when soname is loaded; otherwise why it is not.
inline std::string openLibraryGlobally(const char* soname) {
  if (dlopen(soname, RTLD_NOW | RTLD_GLOBAL)) return {};
  const char* reason = dlerror();
  return reason ? reason : std::string(soname) + " cannot be loaded";
}

// Sets function to name's address in the default scope; false when none.
template <typename F>
bool findFunction(F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  return function != nullptr;
}

}  // namespace vorsel
