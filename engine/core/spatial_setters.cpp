// The public setters of the output mode and the spatial modules. mivo_vr.h gives the meaning of each.
#include "engine/core/commit.h"

using namespace mivo;

namespace {

// The mode that stands in for one which the path cannot render, or which does not exist.
uint32_t served_mode(uint32_t mode, uint32_t path_mode) {
  // These modes need no renderer, so they are served on every path.
  if (mode <= MIVO_VR_MODE_7_1_2) return mode;
  // The advanced mode is tested by itself, so that other codes above the height speakers count as
  // unknown.
  const bool exists = mode <= MIVO_VR_MODE_STEREO_SPEAKERS_HEIGHTS || mode == MIVO_VR_MODE_ADVANCED_SPEAKERS;
  if (exists && path_has_renderers(path_mode)) return mode;
  // Without renderers the two speaker pair modes fall back to a surround layout; what is left,
  // unknown codes included, becomes stereo.
  if (mode == MIVO_VR_MODE_SPEAKER_PAIRS) return MIVO_VR_MODE_5_1;
  if (mode == MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS) return MIVO_VR_MODE_5_1_2;
  return MIVO_VR_MODE_STEREO;
}

// Turns the caller's order around: `gains` lists all outputs of channel 0, then those of channel
// 1, while the matrix is stored with one row per output. With 2 channels and 6 outputs, gains[7]
// is channel 1 to output 1 and lands in matrix[3]. The caller must supply channels times outputs
// words.
void take_matrix(mivo_vr_output_mode_s& output, uint32_t outputs, const int32_t* gains) {
  // 16384 is a gain of 1 and 8192 is 0.5; negative words become 0.
  constexpr int32_t kUnity = 1 << 14;
  const uint32_t channels = mivo_vr_output_channel_count_get(output.mode);
  output.matrix_outputs = outputs;
  for (uint32_t channel = 0; channel < channels; ++channel) {
    for (uint32_t to = 0; to < outputs; ++to) {
      output.matrix[to * channels + channel] = static_cast<float>(std::clamp(*gains++, 0, kUnity)) / kUnity;
    }
  }
}

void set_angle(mivo_vr_state_s* state, Param<uint32_t>& angle, uint32_t degrees) {
  set_clamped(state, angle, degrees, 1, 30);
}

// A range whose ends are the wrong way round is dropped whole, and the pending one stays.
void set_range(mivo_vr_state_s* state, Param<bass_range_s>& range, bass_range_s hz) {
  if (hz.low <= hz.high) set_pending(state, range, hz);
}

}  // namespace

// A code beyond the table counts as 2 channels, which agrees with the stereo that served_mode puts
// in its place.
uint32_t mivo_vr_output_channel_count_get(uint32_t mode) {
  constexpr uint32_t kChannels[] = {1, 2, 2, 6, 6, 8, 8, 10, 2, 2, 6, 8, 2, 2, 2, 12};
  return mode < std::size(kChannels) ? kChannels[mode] : 2;
}

namespace {

// Works on a copy of `from`. Without a usable matrix the copy keeps the old gains, but has_matrix
// is false.
mivo_vr_output_mode_s output_mode(const mivo_vr_state_s* state, const mivo_vr_output_mode_s& from,
                                  uint32_t mode, uint32_t outputs, const int32_t* matrix) {
  mivo_vr_output_mode_s output = from;
  // Must be set before take_matrix, which sizes its rows by the served mode and not by the one
  // asked for.
  output.mode = served_mode(mode, state->info.path_mode);
  // A matrix with too many outputs counts as none, which keeps take_matrix within the array.
  output.has_matrix = matrix && outputs <= kMaxOutputChannels;
  if (output.has_matrix) take_matrix(output, outputs, matrix);
  return output;
}

}  // namespace

// Starts from the pending mode, not the active one, so it builds on a change that is not committed
// yet.
void mivo_vr_output_mode_set(mivo_vr_state_s* state, uint32_t mode, uint32_t outputs, const int32_t* matrix) {
  change_pending(state, [&] {
    return state->params.output.set(output_mode(state, state->params.output.pending, mode, outputs, matrix));
  });
}

// Answers for a mode without setting it, through the same output_mode as the setter and the same
// channel count as prepare.
uint32_t mivo_vr_output_mode_channels_get(const mivo_vr_state_s* state, uint32_t mode, uint32_t outputs,
                                          const int32_t* matrix) {
  return served_output_channels(state->info, output_mode(state, {}, mode, outputs, matrix));
}

void mivo_vr_surround_decoder_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.surround_decoder_enable, enable);
}

void mivo_vr_height_filter_mode_set(mivo_vr_state_s* state, uint32_t mode) {
  // An unknown mode turns the filter off instead of leaving the last choice in place.
  set_pending(state, state->params.height_filter, mode <= kHeightFilterMild ? mode : kHeightFilterOff);
}

void mivo_vr_channel_map_mode_set(mivo_vr_state_s* state, int32_t mode) {
  set_pending(state, state->params.channel_map_mode,
              mode == kMapAsBed || mode == kMapWithDynamics ? mode : kMapUntouched);
}

// Speaker virtualizers.

void mivo_vr_virtualizer_front_speaker_angle_set(mivo_vr_state_s* state, uint32_t degrees) {
  set_angle(state, state->params.virtualizer.front_angle, degrees);
}

void mivo_vr_virtualizer_surround_speaker_angle_set(mivo_vr_state_s* state, uint32_t degrees) {
  set_angle(state, state->params.virtualizer.surround_angle, degrees);
}

void mivo_vr_virtualizer_height_speaker_angle_set(mivo_vr_state_s* state, uint32_t degrees) {
  set_angle(state, state->params.virtualizer.height_angle, degrees);
}

void mivo_vr_eyes_tracking_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.eyes.enable, enable);
}

void mivo_vr_eyes_coordinates_set(mivo_vr_state_s* state, uint32_t count, const int32_t* values) {
  set_array(state, state->params.eyes.coordinates, count, values, -999, 999);
}

void mivo_vr_advanced_speaker_virtualizer_start_bin_set(mivo_vr_state_s* state, uint32_t bin) {
  // The upper limit is the index of the last bin.
  set_clamped(state, state->params.virtualizer.start_bin, bin, 0, kBins - 1);
}

void mivo_vr_advanced_speaker_virtualizer_rendering_config_set(mivo_vr_state_s* state,
                                                               const int32_t* config) {
  virtualizer_params_s& virtualizer = state->params.virtualizer;
  const rendering_config_s rendering = rendering_config_from_words(config);
  // Reports a change even if the configuration equals the one already there, because being given
  // at all is also recorded.
  change_pending(state, [&] {
    virtualizer.rendering.set(rendering);
    return virtualizer.rendering_given = true;
  });
}

// Harmonic bass.

void mivo_vr_harmonic_bass_mode_set(mivo_vr_state_s* state, int32_t mode) {
  // The cast turns -1 into 4294967295, so one comparison refuses negative modes too. A refused
  // mode leaves the pending one as it was.
  const auto harmonics = static_cast<uint32_t>(mode);
  if (harmonics <= kHarmonics) set_pending(state, state->params.harmonic_bass.mode, harmonics);
}

void mivo_vr_harmonic_bass_gain_set(mivo_vr_state_s* state, int32_t gain) {
  set_clamped(state, state->params.harmonic_bass.gain, gain, kLeastHarmonicGain, 0);
}

void mivo_vr_harmonic_bass_taper_set(mivo_vr_state_s* state, int32_t taper) {
  set_clamped(state, state->params.harmonic_bass.taper, taper, kSteepestTaper, 0);
}

void mivo_vr_harmonic_bass_order_gains_set(mivo_vr_state_s* state, uint32_t count, const int32_t* gains) {
  set_array(state, state->params.harmonic_bass.order_gains, count, gains, kLeastHarmonicGain, 0);
}

// The limits meet at 90 Hz, so the ends cannot cross: 100 and 50 become 90 and 90.
void mivo_vr_harmonic_bass_source_range_set(mivo_vr_state_s* state, uint32_t low, uint32_t high) {
  set_range(state, state->params.harmonic_bass.source_hz,
            {std::clamp(low, 30u, 90u), std::clamp(high, 90u, 270u)});
}

// Here the limits overlap between 281 and 375 Hz, so set_range can refuse the pair: 375 and 300
// pass the limits unchanged and are dropped.
void mivo_vr_harmonic_bass_mix_range_set(mivo_vr_state_s* state, uint32_t low, uint32_t high) {
  set_range(state, state->params.harmonic_bass.mix_hz, {std::min(low, 375u), std::clamp(high, 281u, 938u)});
}

// Speaker optimisation.

void mivo_vr_dynamic_speaker_optimization_amount_set(mivo_vr_state_s* state, uint32_t amount) {
  set_clamped(state, state->params.dso.amount, amount, 0, 8);
}

void mivo_dynamic_speaker_optimization_speaker_interval_set(mivo_vr_state_s* state, uint32_t count,
                                                            const int32_t* intervals) {
  set_array(state, state->params.dso.speaker_intervals, count, intervals, 50, 1000);
}

void mivo_vr_listener_z_distance_set(mivo_vr_state_s* state, int32_t distance) {
  set_clamped(state, state->params.listener_distance, distance, 40, 400);
}
