// Looks into the import table of a loaded library.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The file names of the libraries that `library` needs.
std::vector<std::string> ImportedLibraries(HMODULE library);

// Sends the calls that `library` makes of an imported function to `replacement`, until it is unloaded.
// Returns false if it does not import that function.
bool RedirectImport(HMODULE library, std::string_view function, void (*replacement)());

template <class Function>
bool RedirectImport(HMODULE library, std::string_view function, Function* replacement) {
  return RedirectImport(library, function, reinterpret_cast<void (*)()>(replacement));
}

}  // namespace standin
