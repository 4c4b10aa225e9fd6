/*
 * Builds the table that leads from a property key to an engine setter, and a second one that gives
 * two numbers for each listed sample rate. Each parameter row joins a function with a text: the
 * function takes the engine state from the wrapper it is given and passes the value on, and the
 * text shows the parameter's name and range with a gap for the value. Names, ranges and pids come
 * from kScalarParameters, so the lists here add only the setter. The shared rows and the
 * LibWrapperVr rows are written as separate lists and merged when the table is first asked for.
 */
#include "apo/wrappers/parameter_table.h"

#include <algorithm>

#include "apo/property_keys.h"

namespace {

using Setter = std::function<void(mivo_vr_state_s*, int32_t)>;

// The state is fetched at each call and not kept in the row, so one row serves any wrapper, also
// after its state has been replaced. The value is passed on as it came, without clamping to the
// range in the row's text.
void ApplyParameter(LibWrapperBase* wrapper, int32_t value, const Setter& setter) {
  setter(wrapper->GetLibraryState(), value);
}

ParameterRow MakeParameterRow(const Setter& setter, const ScalarParameter& parameter) {
  // The setter is captured by copy because the row outlives this call, and a captured reference
  // would dangle.
  return {[setter](LibWrapperBase* wrapper, int32_t value) { ApplyParameter(wrapper, value, setter); },
          FormatWString(L"| %-46s | %5d | %5d | %%d", parameter.name, parameter.lowest, parameter.highest)};
}

// An unsigned setter takes a negative value for a large one.
ParameterRow MakeParameterRowUnsigned(void (*setter)(mivo_vr_state_s*, uint32_t),
                                      const ScalarParameter& parameter) {
  // For example, -1 reaches the setter as 4294967295. The lambda has the signature of Setter, so
  // signed and unsigned parameters share the same row builder from here on.
  return MakeParameterRow(
      [setter](mivo_vr_state_s* state, int32_t value) { setter(state, static_cast<uint32_t>(value)); },
      parameter);
}

// A pid that kScalarParameters lacks does not compile.
template <HuxPid kPid>
constexpr ScalarParameter kScalar = *std::ranges::find(kScalarParameters, kPid, &ScalarParameter::pid);

// The two overloads let the lists below name signed and unsigned setters alike, as the compiler
// chooses by the setter's own type. A setter with any other signature does not compile.
ParameterTableEntry Entry(const ScalarParameter& parameter, void (*setter)(mivo_vr_state_s*, int32_t)) {
  return {HuxKey(parameter.pid), MakeParameterRow(setter, parameter)};
}

ParameterTableEntry Entry(const ScalarParameter& parameter, void (*setter)(mivo_vr_state_s*, uint32_t)) {
  return {HuxKey(parameter.pid), MakeParameterRowUnsigned(setter, parameter)};
}

// The rows that any wrapper of the product has.
// NOLINTNEXTLINE(readability-function-size): one table, with no logic
ParameterTable InitSharedParameterTable() {
  // The compiler checks that each pid exists and that each setter has a usable signature, but not
  // that the two belong together. That pairing is kept by hand, so compare both names when adding
  // or moving a row.
  return {
      Entry(kScalar<HuxPid::kSystemGain>, mivo_vr_system_gain_set),
      Entry(kScalar<HuxPid::kCalibrationBoost>, mivo_vr_calibration_boost_set),
      Entry(kScalar<HuxPid::kVolmaxBoost>, mivo_vr_volmax_boost_set),
      Entry(kScalar<HuxPid::kPregain>, mivo_vr_pregain_set),
      Entry(kScalar<HuxPid::kPostgain>, mivo_vr_postgain_set),
      Entry(kScalar<HuxPid::kVolumeModelerCalibration>, mivo_vr_volume_modeler_calibration_set),
      Entry(kScalar<HuxPid::kVolumeLevelerOutTarget>, mivo_vr_volume_leveler_out_target_set),
      Entry(kScalar<HuxPid::kVolumeLevelerInTarget>, mivo_vr_volume_leveler_in_target_set),
      Entry(kScalar<HuxPid::kVolumeModelerEnable>, mivo_vr_volume_modeler_enable_set),
      Entry(kScalar<HuxPid::kIeqEnable>, mivo_vr_ieq_enable_set),
      Entry(kScalar<HuxPid::kVolumeLevelerEnable>, mivo_vr_volume_leveler_enable_set),
      Entry(kScalar<HuxPid::kVolumeLevelerAmount>, mivo_vr_volume_leveler_amount_set),
      Entry(kScalar<HuxPid::kIeqAmount>, mivo_vr_ieq_amount_set),
      Entry(kScalar<HuxPid::kBassEnhancerEnable>, mivo_vr_bass_enhancer_enable_set),
      Entry(kScalar<HuxPid::kBassEnhancerBoost>, mivo_vr_bass_enhancer_boost_set),
      Entry(kScalar<HuxPid::kBassEnhancerCutoffFrequency>, mivo_vr_bass_enhancer_cutoff_frequency_set),
      Entry(kScalar<HuxPid::kBassEnhancerWidth>, mivo_vr_bass_enhancer_width_set),
      Entry(kScalar<HuxPid::kAudioOptimizerEnable>, mivo_vr_audio_optimizer_enable_set),
      Entry(kScalar<HuxPid::kGraphicEqualizerEnable>, mivo_vr_graphic_equalizer_enable_set),
      Entry(kScalar<HuxPid::kRegulatorEnable>, mivo_vr_regulator_enable_set),
      Entry(kScalar<HuxPid::kRegulatorSpeakerDistEnable>, mivo_vr_regulator_speaker_dist_enable_set),
      Entry(kScalar<HuxPid::kRegulatorRelaxationAmount>, mivo_vr_regulator_relaxation_amount_set),
      Entry(kScalar<HuxPid::kRegulatorTimbrePreservation>, mivo_vr_regulator_timbre_preservation_set),
      Entry(kScalar<HuxPid::kRegulatorOverdrive>, mivo_vr_regulator_overdrive_set),
      Entry(kScalar<HuxPid::kMiIeqSteeringEnable>, mivo_vr_mi_ieq_steering_enable_set),
      Entry(kScalar<HuxPid::kMiQvLevelerSteeringEnable>, mivo_vr_mi_qv_leveler_steering_enable_set),
      Entry(kScalar<HuxPid::kMiDialogEnhancerSteeringEnable>, mivo_vr_mi_dialog_enhancer_steering_enable_set),
      Entry(kScalar<HuxPid::kMiSurroundCompressorSteeringEnable>,
            mivo_vr_mi_surround_compressor_steering_enable_set),
      Entry(kScalar<HuxPid::kSurroundDecoderEnable>, mivo_vr_surround_decoder_enable_set),
      Entry(kScalar<HuxPid::kSurroundBoost>, mivo_vr_surround_boost_set),
      Entry(kScalar<HuxPid::kDialogEnhancerDucking>, mivo_vr_dialog_enhancer_ducking_set),
      Entry(kScalar<HuxPid::kDialogEnhancerAmount>, mivo_vr_dialog_enhancer_amount_set),
      Entry(kScalar<HuxPid::kDialogEnhancerEnable>, mivo_vr_dialog_enhancer_enable_set),
      Entry(kScalar<HuxPid::kBassExtractionEnable>, mivo_vr_bass_extraction_enable_set),
      Entry(kScalar<HuxPid::kBassExtractionCutoffFrequency>, mivo_vr_bass_extraction_cutoff_frequency_set),
      Entry(kScalar<HuxPid::kHeightFilterMode>, mivo_vr_height_filter_mode_set),
      Entry(kScalar<HuxPid::kVirtualizerFrontSpeakerAngle>, mivo_vr_virtualizer_front_speaker_angle_set),
      Entry(kScalar<HuxPid::kVirtualizerHeightSpeakerAngle>, mivo_vr_virtualizer_height_speaker_angle_set),
      Entry(kScalar<HuxPid::kVirtualizerSurroundSpeakerAngle>,
            mivo_vr_virtualizer_surround_speaker_angle_set),
  };
}

// The rows that LibWrapperVr adds.
ParameterTable InitVrParameterTable() {
  // No pid here occurs in the shared list, so the merge never has to choose between two rows for
  // one key. Keep it so when adding rows.
  return {
      Entry(kScalar<HuxPid::kMiVirtualizerSteeringEnable>, mivo_vr_mi_virtualizer_steering_enable_set),
      Entry(kScalar<HuxPid::kVolumeLevelerDrcEnable>, mivo_vr_volume_leveler_drc_enable_set),
      Entry(kScalar<HuxPid::kEyesTrackingEnable>, mivo_vr_eyes_tracking_enable_set),
      Entry(kScalar<HuxPid::kVolumeLevelerCompressorEnable>, mivo_vr_volume_leveler_compressor_enable_set),
      Entry(kScalar<HuxPid::kAdvancedSpeakerVirtualizerStartBin>,
            mivo_vr_advanced_speaker_virtualizer_start_bin_set),
      Entry(kScalar<HuxPid::kDynamicSpeakerOptimizationAmount>,
            mivo_vr_dynamic_speaker_optimization_amount_set),
      Entry(kScalar<HuxPid::kListenerZDistance>, mivo_vr_listener_z_distance_set),
  };
}

SampleRateTable InitSampleRateTable() {
  // The second number is always twice the first, and both grow with the rate so that their ratio
  // to it holds within a family: 256 / 48000 = 512 / 96000 = 1024 / 192000. A rate that is not
  // listed has no entry.
  return {
      {32000, {256, 512}},  {44100, {256, 512}},    {48000, {256, 512}},    {88200, {512, 1024}},
      {96000, {512, 1024}}, {176400, {1024, 2048}}, {192000, {1024, 2048}},
  };
}

}  // namespace

const ParameterTable& EngineParameterTable() {
  // The lambda is called on the spot, which lets a const table be put together in two steps. The
  // language runs this initializer once, even if several threads arrive together, and later calls
  // just return the finished table.
  static const ParameterTable table = [] {
    ParameterTable rows = InitSharedParameterTable();
    rows.merge(InitVrParameterTable());
    return rows;
  }();
  return table;
}

const SampleRateTable& EngineSampleRateTable() {
  static const SampleRateTable table = InitSampleRateTable();
  return table;
}
