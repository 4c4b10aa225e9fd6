#include "apo/portable/mpsc_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The consumer keeps up, so that it is forever freeing the node that was the tail a moment ago.
TEST(MpscQueue, DeliversEachProducersValuesOnceAndInOrder) {
  constexpr int kProducers = 3, kValues = 20000;
  struct Message {
    int producer, value;
  };
  MpscQueue<Message> queue;
  std::vector<std::thread> producers;
  for (int producer = 0; producer < kProducers; ++producer) {
    producers.emplace_back([&queue, producer] {
      for (int value = 0; value < kValues; ++value) EXPECT_TRUE(queue.Push({producer, value}));
    });
  }
  int expected[kProducers] = {}, outOfOrder = 0;
  for (int received = 0; received < kProducers * kValues;) {
    if (const auto message = queue.Pop()) {
      outOfOrder += message->value != expected[message->producer]++;
      ++received;
    }
  }
  for (std::thread& producer : producers) producer.join();
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_FALSE(queue.Pop());
  queue.Push({});  // for the destructor to free
}

}  // namespace
