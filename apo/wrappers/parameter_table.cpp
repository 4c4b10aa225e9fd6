#include "apo/wrappers/parameter_table.h"

#include <algorithm>
#include <iterator>

#include "apo/property_keys.h"

namespace {

using Setter = void (*)(mivo_vr_state_s*, int32_t);

// An unsigned setter takes a negative value for a large one, and clamps it to its maximum.
template <void (*setter)(mivo_vr_state_s*, uint32_t)>
void Unsigned(mivo_vr_state_s* state, int32_t value) {
  setter(state, static_cast<uint32_t>(value));
}

struct Binding {
  HuxPid pid;
  Setter setter;
};

constexpr Binding kBindings[] = {
    {HuxPid::kSystemGain, mivo_vr_system_gain_set},
    {HuxPid::kCalibrationBoost, mivo_vr_calibration_boost_set},
    {HuxPid::kVolmaxBoost, mivo_vr_volmax_boost_set},
    {HuxPid::kPregain, mivo_vr_pregain_set},
    {HuxPid::kPostgain, mivo_vr_postgain_set},
    {HuxPid::kVolumeModelerCalibration, mivo_vr_volume_modeler_calibration_set},
    {HuxPid::kVolumeLevelerOutTarget, mivo_vr_volume_leveler_out_target_set},
    {HuxPid::kVolumeLevelerInTarget, mivo_vr_volume_leveler_in_target_set},
    {HuxPid::kVolumeModelerEnable, mivo_vr_volume_modeler_enable_set},
    {HuxPid::kIeqEnable, mivo_vr_ieq_enable_set},
    {HuxPid::kVolumeLevelerEnable, mivo_vr_volume_leveler_enable_set},
    {HuxPid::kVolumeLevelerAmount, mivo_vr_volume_leveler_amount_set},
    {HuxPid::kIeqAmount, mivo_vr_ieq_amount_set},
    {HuxPid::kBassEnhancerEnable, mivo_vr_bass_enhancer_enable_set},
    {HuxPid::kBassEnhancerBoost, mivo_vr_bass_enhancer_boost_set},
    {HuxPid::kBassEnhancerCutoffFrequency, Unsigned<mivo_vr_bass_enhancer_cutoff_frequency_set>},
    {HuxPid::kBassEnhancerWidth, mivo_vr_bass_enhancer_width_set},
    {HuxPid::kAudioOptimizerEnable, mivo_vr_audio_optimizer_enable_set},
    {HuxPid::kGraphicEqualizerEnable, mivo_vr_graphic_equalizer_enable_set},
    {HuxPid::kRegulatorEnable, mivo_vr_regulator_enable_set},
    {HuxPid::kRegulatorSpeakerDistEnable, mivo_vr_regulator_speaker_dist_enable_set},
    {HuxPid::kRegulatorRelaxationAmount, mivo_vr_regulator_relaxation_amount_set},
    {HuxPid::kRegulatorTimbrePreservation, mivo_vr_regulator_timbre_preservation_set},
    {HuxPid::kRegulatorOverdrive, mivo_vr_regulator_overdrive_set},
    {HuxPid::kMiIeqSteeringEnable, mivo_vr_mi_ieq_steering_enable_set},
    {HuxPid::kMiQvLevelerSteeringEnable, mivo_vr_mi_qv_leveler_steering_enable_set},
    {HuxPid::kMiDialogEnhancerSteeringEnable, mivo_vr_mi_dialog_enhancer_steering_enable_set},
    {HuxPid::kMiSurroundCompressorSteeringEnable, mivo_vr_mi_surround_compressor_steering_enable_set},
    {HuxPid::kSurroundDecoderEnable, mivo_vr_surround_decoder_enable_set},
    {HuxPid::kSurroundBoost, mivo_vr_surround_boost_set},
    {HuxPid::kDialogEnhancerDucking, mivo_vr_dialog_enhancer_ducking_set},
    {HuxPid::kDialogEnhancerAmount, mivo_vr_dialog_enhancer_amount_set},
    {HuxPid::kDialogEnhancerEnable, mivo_vr_dialog_enhancer_enable_set},
    {HuxPid::kMiVirtualizerSteeringEnable, mivo_vr_mi_virtualizer_steering_enable_set},
    {HuxPid::kBassExtractionEnable, mivo_vr_bass_extraction_enable_set},
    {HuxPid::kBassExtractionCutoffFrequency, Unsigned<mivo_vr_bass_extraction_cutoff_frequency_set>},
    {HuxPid::kHeightFilterMode, Unsigned<mivo_vr_height_filter_mode_set>},
    {HuxPid::kVirtualizerFrontSpeakerAngle, Unsigned<mivo_vr_virtualizer_front_speaker_angle_set>},
    {HuxPid::kVirtualizerHeightSpeakerAngle, Unsigned<mivo_vr_virtualizer_height_speaker_angle_set>},
    {HuxPid::kVirtualizerSurroundSpeakerAngle, Unsigned<mivo_vr_virtualizer_surround_speaker_angle_set>},
    {HuxPid::kVolumeLevelerDrcEnable, mivo_vr_volume_leveler_drc_enable_set},
    {HuxPid::kEyesTrackingEnable, mivo_vr_eyes_tracking_enable_set},
    {HuxPid::kVolumeLevelerCompressorEnable, mivo_vr_volume_leveler_compressor_enable_set},
    {HuxPid::kAdvancedSpeakerVirtualizerStartBin,
     Unsigned<mivo_vr_advanced_speaker_virtualizer_start_bin_set>},
    {HuxPid::kDynamicSpeakerOptimizationAmount, Unsigned<mivo_vr_dynamic_speaker_optimization_amount_set>},
    {HuxPid::kListenerZDistance, mivo_vr_listener_z_distance_set},
};
static_assert(std::ranges::equal(kBindings, kScalarParameters, {}, &Binding::pid, &ScalarParameter::pid));

void ApplyParameter(LibWrapperBase* wrapper, int32_t value, Setter setter) {
  setter(wrapper->GetLibraryState(), value);
}

ParameterRow MakeParameterRow(Setter setter, const ScalarParameter& parameter) {
  return {[setter](LibWrapperBase* wrapper, int32_t value) { ApplyParameter(wrapper, value, setter); },
          FormatWString(L"| %-46s | %5d | %5d | %%d", parameter.name, parameter.lowest, parameter.highest)};
}

}  // namespace

const ParameterTable& EngineParameterTable() {
  static const ParameterTable table = [] {
    ParameterTable rows;
    for (size_t i = 0; i < std::size(kBindings); ++i) {
      rows.emplace(HuxKey(kBindings[i].pid), MakeParameterRow(kBindings[i].setter, kScalarParameters[i]));
    }
    return rows;
  }();
  return table;
}

const SampleRateTable& EngineSampleRateTable() {
  static const SampleRateTable table = {
      {32000, {256, 512}},  {44100, {256, 512}},    {48000, {256, 512}},    {88200, {512, 1024}},
      {96000, {512, 1024}}, {176400, {1024, 2048}}, {192000, {1024, 2048}},
  };
  return table;
}
