/*
 * Converts samples between the engine's float format and the formats of the caller's buffers. One
 * template walks channels, offsets and strides, and a small function per format converts each
 * sample. Reading also cleans the input of values that would upset later stages, while writing
 * picks the rounding and the channel addressing by output format and stride. Nothing is kept
 * between calls.
 */
#include "engine/core/pcm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/primitives/simd.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {
namespace {

constexpr float kLoudestInput = 1000;

constexpr auto kCopy = [](float x) { return x; };
constexpr auto kToDouble = [](float x) { return double{x}; };
constexpr auto kFromInt16 = [](int16_t x) { return static_cast<float>(x) * 0x1p-15f; };
constexpr auto kFromInt32 = [](int32_t x) { return static_cast<float>(x) * 0x1p-31f; };

constexpr auto kToInt16 = [](float x) {
  // A NaN passes through a clamp and has no defined integer value, so it is caught first. Full
  // scale is lopsided: -1 gives -32768, but 1 gives 32767.
  return static_cast<int16_t>(std::isnan(x) ? 0 : std::rint(std::clamp(x * 0x1p15f, -32768.0f, 32767.0f)));
};
constexpr auto kToInt32 = [](float x) {
  // The limit is tested before scaling, because INT32_MAX has no exact float and would round up to
  // 2^31, which does not fit. The largest float below 1 scales to 2147483520, which does.
  return x < 1 ? static_cast<int32_t>(std::rint(std::max(x, -1.0f) * 0x1p31f)) : INT32_MAX;
};
constexpr auto kToInt32TowardZero = [](float x) {
  // The second test tells loud samples from NaN, which fails both and gives 0.
  return x < 1 ? static_cast<int32_t>(std::max(x, -1.0f) * 0x1p31f) : x >= 1 ? INT32_MAX : 0;
};

template <typename From, typename Convert>
void convert(const mivo_vr_pcm_buffer_s& src, const mivo_vr_pcm_buffer_s& dst, uint32_t src_offset,
             uint32_t dst_offset, uint32_t frames, Convert convert_sample) {
  using To = decltype(convert_sample(From{}));
  // Offsets and frame numbers are multiplied by the stride in 64 bits, so that the products do not
  // wrap at 32.
  const uint64_t src_stride = src.stride, dst_stride = dst.stride;
  for (uint32_t channel = 0; channel < src.channels; ++channel) {
    const From* in = static_cast<const From*>(src.data[channel]) + src_offset * src_stride;
    To* out = static_cast<To*>(dst.data[channel]) + dst_offset * dst_stride;
    for (uint32_t frame = 0; frame < frames; ++frame)
      out[frame * dst_stride] = convert_sample(in[frame * src_stride]);
  }
}

bool is_int32(uint32_t format) { return format == MIVO_VR_FORMAT_LONG || format == MIVO_VR_FORMAT_INT32; }
bool is_float(uint32_t format) { return format == MIVO_VR_FORMAT_INTERNAL || format == MIVO_VR_FORMAT_FLOAT; }

// Planar and stereo 32-bit output is cut toward zero, in whole runs of eight samples; all else is rounded.
uint32_t truncated_frames(uint64_t stride, uint32_t frames) {
  // In stereo four frames make eight samples. Of 30 frames, a planar channel has 24 cut and 6
  // rounded, a stereo one 28 cut and 2 rounded.
  return stride == 1 ? frames - frames % 8 : stride == 2 ? frames - frames % 4 : 0;
}

}  // namespace

uint32_t pcm_sample_size(uint32_t format) {
  if (is_float(format) || is_int32(format)) return 4;
  return format == MIVO_VR_FORMAT_BYTE     ? 1
         : format == MIVO_VR_FORMAT_INT16  ? 2
         : format == MIVO_VR_FORMAT_DOUBLE ? 8
                                           : 0;
}

void pcm_copy_float(const mivo_vr_pcm_buffer_s* src, const mivo_vr_pcm_buffer_s* dst, uint32_t src_offset,
                    uint32_t dst_offset, uint32_t frames) {
  convert<float>(*src, *dst, src_offset, dst_offset, frames, kCopy);
}

void pcm_int16_to_float(const mivo_vr_pcm_buffer_s* src, const mivo_vr_pcm_buffer_s* dst, uint32_t src_offset,
                        uint32_t dst_offset, uint32_t frames) {
  convert<int16_t>(*src, *dst, src_offset, dst_offset, frames, kFromInt16);
}

bool pcm_to_float(const mivo_vr_pcm_buffer_s* src, const mivo_vr_pcm_buffer_s* dst, uint32_t src_offset,
                  uint32_t dst_offset, uint32_t frames) {
  // Works in both directions, but one side must be the internal format. The branches below rely on
  // it: if the source is an integer, the destination is known to be float, and the reverse.
  if (src->format != MIVO_VR_FORMAT_INTERNAL && dst->format != MIVO_VR_FORMAT_INTERNAL) return false;
  if (is_float(src->format) && is_float(dst->format)) {
    pcm_copy_float(src, dst, src_offset, dst_offset, frames);
  } else if (src->format == MIVO_VR_FORMAT_INT16) {
    pcm_int16_to_float(src, dst, src_offset, dst_offset, frames);
  } else if (is_int32(src->format)) {
    convert<int32_t>(*src, *dst, src_offset, dst_offset, frames, kFromInt32);
  } else if (dst->format == MIVO_VR_FORMAT_INT16) {
    convert<float>(*src, *dst, src_offset, dst_offset, frames, kToInt16);
  } else if (is_int32(dst->format)) {
    convert<float>(*src, *dst, src_offset, dst_offset, frames, kToInt32);
  } else {
    // Bytes and doubles end up here, with nothing written.
    return false;
  }
  return true;
}

void pcm_read_channel(const mivo_vr_pcm_buffer_s& input, uint32_t channel, uint32_t first_frame,
                      uint32_t frames, float* samples) {
  void* destination = samples;
  const mivo_vr_pcm_buffer_s src = {1, input.stride, input.format, input.data + channel};
  const mivo_vr_pcm_buffer_s dst = {1, 1, MIVO_VR_FORMAT_INTERNAL, &destination};
  // A format that cannot be converted is read as silence, so `samples` is filled either way.
  if (!pcm_to_float(&src, &dst, first_frame, 0, frames)) vec_fill(samples, frames, 0);

  // One wild sample would otherwise stay in the recursive filters for good.
  for (uint32_t frame = 0; frame < frames; frame += kLanes) {
    const f32x4 x = load4(samples + frame);
    // NaN fails the comparison and infinity exceeds the largest float. Their mask is zero, which
    // turns them into 0, while a finite 5000 is only clamped to 1000.
    const i32x4 is_finite = abs4(x) <= std::numeric_limits<float>::max();
    store4(samples + frame, clamp4(from_bits(bits_of(x) & is_finite), -kLoudestInput, kLoudestInput));
  }
}

void pcm_from_float(const mivo_vr_float_matrix_s* staging, const mivo_vr_pcm_buffer_s* output,
                    uint32_t first_frame) {
  const uint32_t channels = std::min(staging->rows, output->channels);
  const uint32_t frames = staging->columns;
  const bool is_integer = output->format == MIVO_VR_FORMAT_INT16 || is_int32(output->format);
  // Interleaved integer stereo is addressed from its first pointer alone.
  const bool is_integer_pair = is_integer && output->stride == 2 && channels == 2;

  for (uint32_t channel = 0; channel < channels; ++channel) {
    void* source = staging->data[channel];
    // The second channel of such a pair starts one sample after the first, 2 bytes on for 16-bit
    // output and 4 for 32-bit; its own pointer is not read.
    void* destination = is_integer_pair ? static_cast<std::byte*>(output->data[0]) +
                                              size_t{channel} * pcm_sample_size(output->format)
                                        : output->data[channel];
    const mivo_vr_pcm_buffer_s src = {1, 1, MIVO_VR_FORMAT_INTERNAL, &source};
    const mivo_vr_pcm_buffer_s dst = {1, output->stride, output->format, &destination};

    // Doubles are converted here because pcm_to_float() refuses them.
    if (output->format == MIVO_VR_FORMAT_DOUBLE) {
      convert<float>(src, dst, 0, first_frame, frames, kToDouble);
    } else {
      const uint32_t truncated = is_int32(output->format) ? truncated_frames(output->stride, frames) : 0;
      if (truncated > 0) convert<float>(src, dst, 0, first_frame, truncated, kToInt32TowardZero);
      // Takes up where the cut run ended, or does all frames if there was none.
      pcm_to_float(&src, &dst, truncated, first_frame + truncated, frames - truncated);
    }
  }
}

}  // namespace mivo
