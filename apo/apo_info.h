// The description of the stream that the APO object fills and the library wrapper reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "apo/property_keys.h"
#include "platform/com.h"
#include "utils/portable/linear_arena.h"

// The size of the pool that each APO object carries for its arena.
inline constexpr size_t kMemoryPoolBytes = 3'174'400;

struct ApoInfo {
  // Set at lock time.
  uint32_t sample_rate = 48000;
  uint32_t input_channels = 2;
  uint32_t output_channels = 2;
  // Whether the connection carries 7.1 in Windows' order, whose surround pairs the engine has the other way
  // round (apo/portable/channel_order.h).
  bool input_pairs_exchanged = false;
  bool output_pairs_exchanged = false;
  // What the output-mode record asks the engine to render; audio sharing publishes the channels above
  // output_channels. The wrapper sets it, also while audio runs.
  std::atomic<uint32_t> processing_channels = 2;

  ComPtr<IPropertyStore> endpoint_store;
  uint32_t form_factor = Speakers;  // an EndpointFormFactor, after the override
  LinearArena arena;
};
