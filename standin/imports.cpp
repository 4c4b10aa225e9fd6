/*
 * Walks the import table of a loaded module by the offsets in its PE headers, either to read the
 * library names or to replace the addresses through which the module calls imported functions.
 */
#include "standin/imports.h"

#include <span>

namespace standin {
namespace {

template <class T>
T* At(HMODULE library, ULONG_PTR offset) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(library) + offset);
}

std::span<const IMAGE_IMPORT_DESCRIPTOR> ImportTable(HMODULE library) {
  const auto* headers = At<IMAGE_NT_HEADERS>(library, At<IMAGE_DOS_HEADER>(library, 0)->e_lfanew);
  const DWORD offset = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  const auto* first = At<IMAGE_IMPORT_DESCRIPTOR>(library, offset);
  // The table tells no length: a descriptor with a zero Name ends it. A zero offset means that
  // there is no table, and gives an empty span.
  size_t count = 0;
  while (offset != 0 && first[count].Name != 0) ++count;
  return {first, count};
}

bool Overwrite(ULONG_PTR& slot, ULONG_PTR address) {
  DWORD protection;
  // The slot may lie in a read-only page, so it is made writable for the store, and then gets its
  // former protection back.
  if (!VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &protection)) return false;
  slot = address;
  return VirtualProtect(&slot, sizeof slot, protection, &protection);
}

}  // namespace

std::vector<std::string> ImportedLibraries(HMODULE library) {
  std::vector<std::string> names;
  for (const auto& imported : ImportTable(library)) names.emplace_back(At<char>(library, imported.Name));
  return names;
}

bool RedirectImport(HMODULE library, std::string_view function, void (*replacement)()) {
  bool redirected = false;
  for (const auto& imported : ImportTable(library)) {
    auto* slot = At<ULONG_PTR>(library, imported.FirstThunk);
    // The two arrays run in parallel. Names come from the first, because the loader has already
    // put addresses into the slots.
    for (auto* name = At<ULONG_PTR>(library, imported.OriginalFirstThunk); *name != 0; ++name, ++slot) {
      // An import by ordinal has no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(*name)) continue;
      if (function == At<char>(library, *name + offsetof(IMAGE_IMPORT_BY_NAME, Name))) {
        redirected |= Overwrite(*slot, reinterpret_cast<ULONG_PTR>(replacement));
      }
    }
  }
  return redirected;
}

}  // namespace standin
