#include "utils/shared_memory/long_work_item.h"

#include <rtworkq.h>

#include <atomic>
#include <bit>

// Carries the work into the queue. It is done by whoever claims it first: the queue, by running it, or the
// owner, by withdrawing it.
class RtwqControllerObj final : public ComObject<IUnknown> {
 public:
  explicit RtwqControllerObj(std::function<void()> work) : m_work(std::move(work)) {}

  bool Claim() { return !m_claimed.exchange(true); }
  HANDLE DoneEvent() const { return m_done.get(); }

  void Run() {
    if (!Claim()) return;
    m_work();
    SetEvent(m_done.get());
  }

 private:
  std::function<void()> m_work;
  std::atomic<bool> m_claimed = false;
  KernelHandle m_done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

class ControllerRtwqAsyncCallback final : public ComObject<IRtwqAsyncCallback> {
 public:
  explicit ControllerRtwqAsyncCallback(uint32_t queue) : m_queue(queue) {}

  STDMETHODIMP GetParameters(DWORD* flags, DWORD* queue) override {
    *flags = 0;
    *queue = m_queue;
    return S_OK;
  }

  STDMETHODIMP Invoke(IRtwqAsyncResult* result) override {
    ComPtr<IUnknown> object;
    const HRESULT status = result->GetObject(object.Put());
    if (FAILED(status)) return status;
    static_cast<RtwqControllerObj*>(object.Get())->Run();
    result->SetStatus(status);
    return status;
  }

 private:
  uint32_t m_queue;
};

namespace {

// How long the owner gives the queue to begin an item, and to let go of a finished one.
constexpr DWORD kGraceMs = 200;

// The toolchain has no import library for the work queues.
template <typename Function>
Function* WorkQueueExport(const char* name) {
  static const HMODULE library = LoadLibraryExW(L"rtworkq.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return library ? std::bit_cast<Function*>(GetProcAddress(library, name)) : nullptr;
}

bool HasOtherOwners(IUnknown* object) {
  object->AddRef();
  return object->Release() > 1;
}

}  // namespace

std::unique_ptr<LongWorkItem> LongWorkItem::Queue(uint32_t queue, std::function<void()> work) {
  auto* createResult = WorkQueueExport<decltype(RtwqCreateAsyncResult)>("RtwqCreateAsyncResult");
  auto* putWorkItem = WorkQueueExport<decltype(RtwqPutWorkItem)>("RtwqPutWorkItem");
  const auto callback = MakeComObject<ControllerRtwqAsyncCallback>(queue);
  const auto object = MakeComObject<RtwqControllerObj>(std::move(work));
  if (!createResult || !putWorkItem || !object->DoneEvent()) return nullptr;

  ComPtr<IRtwqAsyncResult> result;
  if (FAILED(createResult(object.Get(), callback.Get(), nullptr, result.Put())) ||
      FAILED(putWorkItem(queue, 0, result.Get()))) {
    return nullptr;
  }
  return std::unique_ptr<LongWorkItem>(new LongWorkItem(callback, object));
}

LongWorkItem::LongWorkItem(ComPtr<ControllerRtwqAsyncCallback> callback, ComPtr<RtwqControllerObj> object)
    : m_callback(std::move(callback)), m_object(std::move(object)) {}

LongWorkItem::~LongWorkItem() {
  if (WaitForSingleObject(m_object->DoneEvent(), kGraceMs) != WAIT_OBJECT_0) {
    if (m_object->Claim()) return;
    WaitForSingleObject(m_object->DoneEvent(), INFINITE);
  }
  // The queue's references keep this module loaded, and its owner may be about to unload it.
  const ULONGLONG deadline = GetTickCount64() + kGraceMs;
  while ((HasOtherOwners(m_callback.Get()) || HasOtherOwners(m_object.Get())) &&
         GetTickCount64() < deadline) {
    Sleep(1);
  }
}
