// Owners that release what Windows hands out; platform/com.h has those for handles and COM references.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>
#include <propidl.h>

#include <memory>

namespace owners_detail {

struct UnmapView {
  void operator()(void* view) const { UnmapViewOfFile(view); }
};
struct FreeLocal {
  void operator()(void* memory) const { LocalFree(memory); }
};
struct FreeBstr {
  void operator()(BSTR text) const { SysFreeString(text); }
};

}  // namespace owners_detail

using MappedView = std::unique_ptr<void, owners_detail::UnmapView>;
using Bstr = std::unique_ptr<OLECHAR, owners_detail::FreeBstr>;
template <typename T>
using LocalPtr = std::unique_ptr<T, owners_detail::FreeLocal>;

class PropVariant : public PROPVARIANT {
 public:
  PropVariant() { PropVariantInit(static_cast<PROPVARIANT*>(this)); }
  ~PropVariant() { PropVariantClear(this); }
  PropVariant(const PropVariant&) = delete;
  PropVariant& operator=(const PropVariant&) = delete;

  // Empties the value and gives the address for an out parameter.
  PROPVARIANT* Put() {
    PropVariantClear(this);
    return this;
  }
};
