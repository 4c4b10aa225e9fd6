// Owners for COM references, task memory and handles, and a base that implements IUnknown.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <tuple>
#include <utility>

// Holds one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(T* object) : m_object(object) {
    if (m_object) m_object->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.m_object) {}
  ComPtr(ComPtr&& other) noexcept : m_object(other.Detach()) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  void Reset() {
    if (T* object = Detach()) object->Release();
  }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(m_object, nullptr); }

  // For an out argument: IID_PPV_ARGS(pointer.Put()).
  T** Put() {
    Reset();
    return &m_object;
  }

  // Empty if the object lacks the interface.
  template <class Interface>
  ComPtr<Interface> As() const {
    ComPtr<Interface> other;
    m_object->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(other.Put()));
    return other;
  }

 private:
  T* m_object = nullptr;
};

struct TaskMemoryFreer {
  void operator()(void* block) const { CoTaskMemFree(block); }
};
template <class T>
using TaskMemory = std::unique_ptr<T, TaskMemoryFreer>;

// Uninitialised room for `count` values, or null.
template <class T>
TaskMemory<T[]> AllocateTaskMemory(size_t count) {
  return TaskMemory<T[]>(static_cast<T*>(CoTaskMemAlloc(count * sizeof(T))));
}

struct KernelHandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using KernelHandle = std::unique_ptr<void, KernelHandleCloser>;

// While one of these exists, code of its module may still be called, so the module must stay loaded.
class ModuleReference {
 public:
  ModuleReference() { ++s_count; }
  ModuleReference(const ModuleReference&) = delete;
  ModuleReference& operator=(const ModuleReference&) = delete;
  ~ModuleReference() { --s_count; }

  static long Count() { return s_count; }

 private:
  static inline std::atomic<long> s_count = 0;
};

// A heap object that answers for IUnknown and the listed interfaces. Make one with MakeComObject.
template <class... Interfaces>
class ComObject : private ModuleReference, public Interfaces... {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    *out = iid == __uuidof(IUnknown) ? static_cast<First*>(this) : nullptr;
    ((*out = iid == __uuidof(Interfaces) ? static_cast<Interfaces*>(this) : *out), ...);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override { return DropReference(); }

 protected:
  virtual ~ComObject() = default;

 private:
  // Out of line, or GCC takes every use after any release for a use after the last.
  [[gnu::noinline]] ULONG DropReference() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  std::atomic<ULONG> m_references = 0;
};

template <class T, class... Arguments>
ComPtr<T> MakeComObject(Arguments&&... arguments) {
  return ComPtr<T>(new T(std::forward<Arguments>(arguments)...));
}
