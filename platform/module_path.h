#pragma once

#include <windows.h>

#include <string>

// The file that a module was loaded from; the program's for null. Empty on failure.
inline std::wstring ModulePath(HMODULE module) {
  constexpr DWORD kLongestPath = 32768;
  std::wstring path(kLongestPath, L'\0');
  path.resize(GetModuleFileNameW(module, path.data(), kLongestPath));
  return path;
}
