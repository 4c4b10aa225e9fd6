// The stand-in reports every failure as a std::runtime_error with a text for the user.
#pragma once

#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace standin {

inline void Check(HRESULT result, const std::string& action) {
  if (SUCCEEDED(result)) return;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  throw std::runtime_error(action + " failed with " + code);
}

// A function of a loaded library, for instance Export<HRESULT()>(library, "DllCanUnloadNow").
template <class Function>
Function* Export(HMODULE library, const char* name) {
  const FARPROC address = GetProcAddress(library, name);
  if (!address) throw std::runtime_error(std::string("the function ") + name + " is missing");
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(address));
}

}  // namespace standin
