// Reaches every setter and getter of the engine with arguments from a source of random words.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/mivo_vr.h"

namespace test {

// An entry must match this signature exactly, or the table does not compile. call_any_setter
// indexes the table by a random number and takes its length from std::size, so a setter added here
// is reached with no other change.
inline constexpr void (*kSignedSetters[])(mivo_vr_state_s*, int32_t) = {
    mivo_vr_pregain_set,
    mivo_vr_postgain_set,
    mivo_vr_system_gain_set,
    mivo_vr_calibration_boost_set,
    mivo_vr_volmax_boost_set,
    mivo_vr_volume_leveler_enable_set,
    mivo_vr_volume_leveler_compressor_enable_set,
    mivo_vr_volume_leveler_drc_enable_set,
    mivo_vr_volume_leveler_amount_set,
    mivo_vr_volume_leveler_in_target_set,
    mivo_vr_volume_leveler_out_target_set,
    mivo_vr_volume_modeler_enable_set,
    mivo_vr_volume_modeler_calibration_set,
    mivo_vr_ieq_enable_set,
    mivo_vr_ieq_amount_set,
    mivo_vr_dialog_enhancer_enable_set,
    mivo_vr_dialog_enhancer_amount_set,
    mivo_vr_dialog_enhancer_ducking_set,
    mivo_vr_surround_decoder_enable_set,
    mivo_vr_surround_boost_set,
    mivo_vr_mi_ieq_steering_enable_set,
    mivo_vr_mi_qv_leveler_steering_enable_set,
    mivo_vr_mi_dialog_enhancer_steering_enable_set,
    mivo_vr_mi_surround_compressor_steering_enable_set,
    mivo_vr_mi_virtualizer_steering_enable_set,
    mivo_vr_eyes_tracking_enable_set,
    mivo_vr_listener_z_distance_set,
    mivo_vr_bass_enhancer_enable_set,
    mivo_vr_bass_enhancer_boost_set,
    mivo_vr_bass_enhancer_width_set,
    mivo_vr_bass_extraction_enable_set,
    mivo_vr_harmonic_bass_mode_set,
    mivo_vr_harmonic_bass_gain_set,
    mivo_vr_harmonic_bass_taper_set,
    mivo_vr_graphic_equalizer_enable_set,
    mivo_vr_audio_optimizer_enable_set,
    mivo_vr_channel_equalizer_enable_set,
    mivo_vr_regulator_enable_set,
    mivo_vr_regulator_speaker_dist_enable_set,
    mivo_vr_regulator_overdrive_set,
    mivo_vr_regulator_relaxation_amount_set,
    mivo_vr_regulator_timbre_preservation_set,
    mivo_vr_channel_map_mode_set,
};

// These arguments come from any_value too, cast to unsigned, so a negative one arrives as a huge
// number: -1 becomes 4294967295.
inline constexpr void (*kUnsignedSetters[])(mivo_vr_state_s*, uint32_t) = {
    mivo_vr_height_filter_mode_set,
    mivo_vr_virtualizer_front_speaker_angle_set,
    mivo_vr_virtualizer_surround_speaker_angle_set,
    mivo_vr_virtualizer_height_speaker_angle_set,
    mivo_vr_advanced_speaker_virtualizer_start_bin_set,
    mivo_vr_dynamic_speaker_optimization_amount_set,
    mivo_vr_bass_enhancer_cutoff_frequency_set,
    mivo_vr_bass_extraction_cutoff_frequency_set,
};

// Mostly of a size that some setting takes, and now and then anything.
template <typename Random>
int32_t any_value(Random& random) {
  // Exclusive upper bounds: 17 yields 0 to 16. The 2 stands twice so that on/off values come up
  // more often.
  constexpr uint32_t kRanges[] = {2, 2, 4, 17, 17, 200, 1000, 33000};
  const auto word = static_cast<uint32_t>(random());
  if (word % 16 == 15) return static_cast<int32_t>(random());
  // Separate bits of one word make separate choices: the low three the range, the next but one
  // pair the sign, those from bit 8 up the size. For 0x1234 the range is kRanges[4] = 17, the size
  // 18 % 17 = 1 and the sign bits are 3, so the result is -1.
  const auto value = static_cast<int32_t>((word >> 8) % kRanges[word % 8]);
  return (word >> 4) % 4 == 3 ? -value : value;
}

template <typename Random>
void call_any_record_setter(mivo_vr_state_s* state, Random& random) {
  constexpr uint32_t kMostBands = 21;
  // From 0 to 21, so the setters also meet an empty list.
  const auto count = static_cast<uint32_t>(random() % (kMostBands + 1));
  std::array<uint32_t, kMostBands> hz;
  uint32_t last_hz = 0;
  // Frequencies never fall, but may repeat, as a step can be 0. The first `count` stay below
  // 30000: for 20 bands a step is at most 1427, and their sum at most 28540.
  for (uint32_t& band : hz) band = last_hz += random() % (30000 / (count + 1));

  // The values repeat, which spares a fuzzer's input.
  std::array<int32_t, 12 * kMostBands> values;
  constexpr size_t kDistinct = 13;
  // Only the first 13 values draw from `random`, at one or two words each; then values[13] equals
  // values[0], and so on.
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = i < kDistinct ? any_value(random) : values[i - kDistinct];
  const int32_t* v = values.data();
  // The channels overlap, each starting at its own offset, and two are null. The last begins at v
  // + 9, so 21 bands reach no further than v[29].
  const int32_t* const channels[10] = {v, v + 1, nullptr, v + 3, v + 4, v + 5, v + 6, nullptr, v + 8, v + 9};
  std::array<int32_t, 20> first, second;

  // Cases 0 to 14 have one chance each, while `default` takes both 15 and 16.
  switch (random() % 17) {
    case 0: return mivo_vr_ieq_bands_set(state, count, hz.data(), v);
    case 1: return mivo_vr_graphic_equalizer_bands_set(state, count, hz.data(), v);
    case 2: return mivo_vr_audio_optimizer_bands_set(state, count, hz.data(), channels);
    case 3: return mivo_vr_channel_equalizer_bands_set(state, count, hz.data(), v);
    case 4:
      return mivo_vr_regulator_tuning_set(state, count, hz.data(), v, v + 5,
                                          reinterpret_cast<const uint32_t*>(v + 9));
    case 5: return mivo_vr_eyes_coordinates_set(state, count, v);
    // The null configuration is passed when `count` is 0.
    case 6: return mivo_vr_advanced_speaker_virtualizer_rendering_config_set(state, count ? v : nullptr);
    case 7: return mivo_dynamic_speaker_optimization_speaker_interval_set(state, count, v);
    case 8: return mivo_vr_regulator_gains_get(state, hz.data(), first.data(), second.data());
    case 9: return mivo_vr_band_level_meter_get(state, nullptr, hz.data(), first.data(), second.data());
    case 10: return mivo_vr_band_level_meter_custom_get(state, count, hz.data(), first.data(), second.data());
    case 11: return mivo_vr_harmonic_bass_order_gains_set(state, count, v);
    // Both ends are drawn independently, so the range may be reversed or empty.
    case 12: return mivo_vr_harmonic_bass_source_range_set(state, v[0], v[1]);
    case 13: return mivo_vr_harmonic_bass_mix_range_set(state, v[0], v[1]);
    case 14: return mivo_vr_output_mode_set(state, random() % 17, count / 2, v);
    default: return mivo_vr_output_mode_set(state, random() % 17, 0, nullptr);
  }
}

template <typename Random>
void call_any_setter(mivo_vr_state_s* state, Random& random) {
  // Counted in table entries: 43 signed and 8 unsigned setters plus 24 make 75 choices, so about a
  // third of the calls go to call_any_record_setter.
  constexpr size_t kRecordShare = 24;
  size_t choice = random() % (std::size(kSignedSetters) + std::size(kUnsignedSetters) + kRecordShare);
  if (choice < std::size(kSignedSetters)) return kSignedSetters[choice](state, any_value(random));
  // Rebases the number onto the second table: 45 becomes 2, the surround speaker angle.
  choice -= std::size(kSignedSetters);
  if (choice < std::size(kUnsignedSetters))
    return kUnsignedSetters[choice](state, static_cast<uint32_t>(any_value(random)));
  call_any_record_setter(state, random);
}

}  // namespace test
