// The committed tuning resources, loaded as the host loads them:
//
//   test::Engine engine(test::headphone_info());
#pragma once

#include <string>
#include <vector>

#include "engine/mivo_vr.h"
#include "tests/support/dirty_block.h"

namespace test {

using Payload = std::vector<uint16_t>;

// `name` is "headphones", "speakers_32000", "speakers_44100" or "speakers_48000".
Payload tuning_payload(const std::string& name);

// A payload or an image, queried and loaded into a block of just the size that it asks for.
struct Tuning {
  explicit Tuning(const Payload& payload) : Tuning(std::vector<Payload>{payload}) {}
  explicit Tuning(const std::vector<Payload>& pieces);
  Tuning(const Tuning&) = delete;

  uint32_t query_result, result;
  uint64_t bytes = 1;
  uint32_t version = 1, second_version = 1;
  source_renderer_tuning_s* head = nullptr;
  delay_bank_tuning_s* room = nullptr;
  DirtyBlock memory{0};
};

// These stay loaded until the program ends.
const Tuning& headphone_tuning();
const Tuning& speaker_tuning(uint32_t rate = 48000);

// `plain_info` with the resource that the host chooses for the endpoint.
mivo_vr_init_info_s headphone_info(uint32_t rate = 48000, uint32_t path_mode = 0);
mivo_vr_init_info_s speaker_info(uint32_t rate = 48000, uint32_t path_mode = 0);

}  // namespace test
