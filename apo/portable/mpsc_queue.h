// A lock-free queue, first in, first out, for any number of producers and one consumer.
#pragma once

#include <atomic>
#include <new>
#include <optional>
#include <utility>

template <typename T>
class MpscQueue {
 public:
  MpscQueue() = default;
  MpscQueue(const MpscQueue&) = delete;
  MpscQueue& operator=(const MpscQueue&) = delete;
  ~MpscQueue() {
    while (m_head) delete std::exchange(m_head, m_head->next.load());
  }

  // False, with the queue unchanged, if memory has run out.
  bool Push(const T& value) {
    Node* node = new (std::nothrow) Node{nullptr, value};
    if (!node) return false;
    // The exchange makes this thread the only one to link the old tail, and the consumer frees no node
    // before it is linked.
    m_tail.exchange(node)->next = node;
    return true;
  }

  // A Push that is under way hides the values behind it, so producers wake the consumer after pushing.
  std::optional<T> Pop() {
    Node* next = m_head->next;
    if (!next) return std::nullopt;
    delete std::exchange(m_head, next);
    return next->value;
  }

 private:
  struct Node {
    std::atomic<Node*> next;
    T value;
  };

  Node* m_head = new Node{};  // its value has been taken already
  std::atomic<Node*> m_tail = m_head;
};
