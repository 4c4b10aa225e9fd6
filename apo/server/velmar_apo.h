// The one class that the DLL serves.
#pragma once

#include "apo/object/apo_base_mivo2.h"
#include "apo/wrappers/lib_wrapper_vr.h"

// One heap block of about 4.4 MB, which holds all the memory that a locked period needs.
class CVelmarAPO final : private ModuleReference, public CApoBaseMivo2 {
 public:
  // As IClassFactory::CreateInstance. An outer object aggregates the new one.
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out);
  // Removes the class's key with all that is under it and, to register, writes it anew. In registration.cpp.
  static HRESULT UpdateRegistry(bool registering, const std::wstring& libraryPath);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    return m_controller->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_controller->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_controller->Release(); }

 private:
  // The object's own count and interface map. Only an outer object ever holds this interface.
  class InnerUnknown final : public IUnknown {
   public:
    explicit InnerUnknown(CVelmarAPO& object) : m_object(object) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

   private:
    CVelmarAPO& m_object;
    std::atomic<ULONG> m_references = 1;
  };

  explicit CVelmarAPO(IUnknown* outer);
  ~CVelmarAPO() override;

  const APO_REG_PROPERTIES* GetApoRegProperties() const override;
  IUnknown* FindInterface(REFIID iid);

  InnerUnknown m_inner{*this};
  IUnknown* const m_controller;  // the outer object, or m_inner
  LibWrapperVr m_libraryWrapper;
  alignas(16) uint8_t m_pool[kMemoryPoolBytes] = {};
};
