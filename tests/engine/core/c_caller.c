/* Compiled as C, so that the public header stays valid C and keeps its linkage. */
#include <stddef.h>

#include "engine/mivo_vr.h"

uint32_t process_one_block_from_c(void* persistent, void* scratch) {
  static float samples[2 * 256];
  void* channels[2] = {samples, samples + 1};
  const mivo_vr_pcm_buffer_s buffer = {2, 2, MIVO_VR_FORMAT_FLOAT, channels};
  const mivo_vr_init_info_s info = {.sample_rate = 48000};

  mivo_vr_state_s* state = mivo_vr_init(&info, persistent);
  const uint32_t outputs = mivo_vr_prepare(state, 1, &buffer, NULL, 0, NULL, NULL, NULL, 0, NULL, NULL, 0);
  mivo_vr_process(state, &buffer, scratch);
  mivo_vr_close(state);
  return outputs;
}
