// A function that occupies one item of a real-time work queue until its owner makes it return.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/com.h"

class ControllerRtwqAsyncCallback;
class RtwqControllerObj;

class LongWorkItem {
 public:
  // Null if the queue does not take the item.
  static std::unique_ptr<LongWorkItem> Queue(uint32_t queue, std::function<void()> work);

  // Waits for the work to return. Work that a busy queue has not even begun is withdrawn.
  ~LongWorkItem();

 private:
  LongWorkItem(ComPtr<ControllerRtwqAsyncCallback> callback, ComPtr<RtwqControllerObj> object);

  ComPtr<ControllerRtwqAsyncCallback> m_callback;
  ComPtr<RtwqControllerObj> m_object;
};
