// The processing parameters: their property ids in HuxParameterSet, and what a reader is told of them.
// docs/properties.md gives the layouts of the records.
#pragma once

#include <cstdint>

// Numbers the processing parameters and describes the plain integer ones for a reader. HuxKey
// turns a HuxPid into the PROPERTYKEY under which the value is kept, so a new parameter needs an
// unused number, and a renumbered one no longer finds its stored value. The groups follow how a
// value takes effect and not the numbers, which is why 13 stands among the records and 79 among
// the build settings. kScalarParameters adds a text name, a range and a unit to the ids of the
// first group.
enum class HuxPid : uint32_t {
  // Integers that reach the engine at once.
  kSystemGain = 0,
  kCalibrationBoost = 1,
  kVolmaxBoost = 2,
  kPregain = 3,
  kPostgain = 4,
  kVolumeModelerCalibration = 5,
  kVolumeLevelerOutTarget = 6,
  kVolumeLevelerInTarget = 7,
  // The switches of the modeler, the leveler, the audio optimizer, the graphic equalizer and the
  // regulator are also in kEffectStateKeys, so IsEffectStatePropertyKey answers true for them.
  kVolumeModelerEnable = 8,
  kIeqEnable = 9,
  kVolumeLevelerEnable = 10,
  kVolumeLevelerAmount = 11,
  kIeqAmount = 12,
  kBassEnhancerEnable = 14,
  kBassEnhancerBoost = 15,
  kBassEnhancerCutoffFrequency = 16,
  kBassEnhancerWidth = 17,
  kAudioOptimizerEnable = 19,
  kGraphicEqualizerEnable = 20,
  kRegulatorEnable = 23,
  kRegulatorSpeakerDistEnable = 24,
  kRegulatorRelaxationAmount = 25,
  kRegulatorTimbrePreservation = 26,
  kRegulatorOverdrive = 27,
  kMiIeqSteeringEnable = 31,
  kMiQvLevelerSteeringEnable = 32,
  kMiDialogEnhancerSteeringEnable = 33,
  kMiSurroundCompressorSteeringEnable = 34,
  kSurroundDecoderEnable = 35,
  kSurroundBoost = 36,
  kDialogEnhancerDucking = 37,
  kDialogEnhancerAmount = 38,
  kDialogEnhancerEnable = 39,
  kMiVirtualizerSteeringEnable = 49,
  kBassExtractionEnable = 50,
  kBassExtractionCutoffFrequency = 51,
  kHeightFilterMode = 52,
  kVirtualizerFrontSpeakerAngle = 56,
  kVirtualizerHeightSpeakerAngle = 57,
  kVirtualizerSurroundSpeakerAngle = 58,
  kVolumeLevelerDrcEnable = 76,
  kEyesTrackingEnable = 77,
  kVolumeLevelerCompressorEnable = 78,
  kAdvancedSpeakerVirtualizerStartBin = 80,
  kDynamicSpeakerOptimizationAmount = 82,
  kListenerZDistance = 84,

  // Records.
  kIeqBands = 13,
  kAudioOptimizerBands = 18,
  kGraphicEqualizerBands = 21,
  kRegulatorTuning = 22,
  // Of the records, this is the one that kEffectStateKeys lists too. The channel count that it
  // asks for ends up in ApoInfo::processing_channels, which can change while audio runs.
  kOutputMode = 40,
  kAdvancedSpeakerVirtualizerConfig = 81,
  kSpeakerInterval = 83,

  // Integers that decide how the engine is built, and so count from the next lock on.
  kPathMode = 60,
  kContentClassifierOff = 61,
  kHarmonicBassOn = 62,
  kMaxObjects = 63,
  kExtendedBed = 79,
};

namespace units {
// Rows with this unit have the range 0 to 1.
inline constexpr wchar_t kSwitch[] = L"switch";
// A bare scale from 0 whose top differs from row to row: 10 for the leveler's amount, 16 for the
// dialog enhancer's, 8 for the speaker optimization's.
inline constexpr wchar_t kSteps[] = L"steps";
inline constexpr wchar_t kChoice[] = L"choice";
// Fixed point with four fractional bits: divide by 16 for decibels. The system gain's range of
// -2080 to 480 is thus -130 dB to +30 dB, and a boost of 192 is 12 dB.
inline constexpr wchar_t kDb16[] = L"1/16 dB";
inline constexpr wchar_t kHertz[] = L"Hz";
// Also divided by 16: the bass enhancer's width of 2 to 64 runs from an eighth of an octave to
// four octaves.
inline constexpr wchar_t kSixteenthOctaves[] = L"1/16 octave";
inline constexpr wchar_t kDegrees[] = L"degrees";
inline constexpr wchar_t kCentimetres[] = L"cm";
inline constexpr wchar_t kBin[] = L"bin";
}  // namespace units

// The range is for the reader only: the host checks nothing, and the engine's setters clamp.
struct ScalarParameter {
  HuxPid pid;
  // Points to a string literal, as does the unit, so a row owns nothing and can be copied freely.
  const wchar_t* name;
  // Both bounds are inclusive and signed, because gains and targets go below zero.
  // ReadDwordProperty yields an unsigned value, which has to be cast to int32_t before it is
  // compared with them: -2080 arrives as 0xFFFFF7E0.
  int32_t lowest;
  int32_t highest;
  const wchar_t* unit;
};

// One row for each id of the first group in HuxPid, in the same order; a new integer there needs
// its row here. The records are absent because one range cannot describe them, and so are the
// integers that wait for the next lock. Nothing ties the two lists together at compile time.
inline constexpr ScalarParameter kScalarParameters[] = {
    {HuxPid::kSystemGain, L"system-gain", -2080, 480, units::kDb16},
    {HuxPid::kCalibrationBoost, L"calibration-boost", 0, 192, units::kDb16},
    {HuxPid::kVolmaxBoost, L"volmax-boost", 0, 192, units::kDb16},
    {HuxPid::kPregain, L"pregain", -2080, 480, units::kDb16},
    {HuxPid::kPostgain, L"postgain", -2080, 480, units::kDb16},
    {HuxPid::kVolumeModelerCalibration, L"volume-modeler-calibration", -320, 320, units::kDb16},
    {HuxPid::kVolumeLevelerOutTarget, L"volume-leveler-out-target", -640, 0, units::kDb16},
    {HuxPid::kVolumeLevelerInTarget, L"volume-leveler-in-target", -640, 0, units::kDb16},
    {HuxPid::kVolumeModelerEnable, L"volume-modeler-enable", 0, 1, units::kSwitch},
    {HuxPid::kIeqEnable, L"ieq-enable", 0, 1, units::kSwitch},
    {HuxPid::kVolumeLevelerEnable, L"volume-leveler-enable", 0, 1, units::kSwitch},
    {HuxPid::kVolumeLevelerAmount, L"volume-leveler-amount", 0, 10, units::kSteps},
    {HuxPid::kIeqAmount, L"ieq-amount", 0, 16, units::kSteps},
    {HuxPid::kBassEnhancerEnable, L"bass-enhancer-enable", 0, 1, units::kSwitch},
    {HuxPid::kBassEnhancerBoost, L"bass-enhancer-boost", 0, 384, units::kDb16},
    {HuxPid::kBassEnhancerCutoffFrequency, L"bass-enhancer-cutoff-frequency", 20, 2000, units::kHertz},
    {HuxPid::kBassEnhancerWidth, L"bass-enhancer-width", 2, 64, units::kSixteenthOctaves},
    {HuxPid::kAudioOptimizerEnable, L"audio-optimizer-enable", 0, 1, units::kSwitch},
    {HuxPid::kGraphicEqualizerEnable, L"graphic-equalizer-enable", 0, 1, units::kSwitch},
    {HuxPid::kRegulatorEnable, L"regulator-enable", 0, 1, units::kSwitch},
    {HuxPid::kRegulatorSpeakerDistEnable, L"regulator-speaker-dist-enable", 0, 1, units::kSwitch},
    {HuxPid::kRegulatorRelaxationAmount, L"regulator-relaxation-amount", 0, 144, units::kDb16},
    {HuxPid::kRegulatorTimbrePreservation, L"regulator-timbre-preservation", 0, 16, units::kSteps},
    {HuxPid::kRegulatorOverdrive, L"regulator-overdrive", 0, 192, units::kDb16},
    {HuxPid::kMiIeqSteeringEnable, L"mi-ieq-steering-enable", 0, 1, units::kSwitch},
    {HuxPid::kMiQvLevelerSteeringEnable, L"mi-qv-leveler-steering-enable", 0, 1, units::kSwitch},
    {HuxPid::kMiDialogEnhancerSteeringEnable, L"mi-dialog-enhancer-steering-enable", 0, 1, units::kSwitch},
    {HuxPid::kMiSurroundCompressorSteeringEnable, L"mi-surround-compressor-steering-enable", 0, 1,
     units::kSwitch},
    {HuxPid::kSurroundDecoderEnable, L"surround-decoder-enable", 0, 1, units::kSwitch},
    {HuxPid::kSurroundBoost, L"surround-boost", 0, 96, units::kDb16},
    {HuxPid::kDialogEnhancerDucking, L"dialog-enhancer-ducking", 0, 16, units::kSteps},
    {HuxPid::kDialogEnhancerAmount, L"dialog-enhancer-amount", 0, 16, units::kSteps},
    {HuxPid::kDialogEnhancerEnable, L"dialog-enhancer-enable", 0, 1, units::kSwitch},
    {HuxPid::kMiVirtualizerSteeringEnable, L"mi-virtualizer-steering-enable", 0, 1, units::kSwitch},
    {HuxPid::kBassExtractionEnable, L"bass-extraction-enable", 0, 1, units::kSwitch},
    {HuxPid::kBassExtractionCutoffFrequency, L"bass-extraction-cutoff-frequency", 45, 200, units::kHertz},
    {HuxPid::kHeightFilterMode, L"height-filter-mode", 0, 2, units::kChoice},
    {HuxPid::kVirtualizerFrontSpeakerAngle, L"virtualizer-front-speaker-angle-set", 0, 30, units::kDegrees},
    {HuxPid::kVirtualizerHeightSpeakerAngle, L"virtualizer-height-speaker-angle-set", 0, 30, units::kDegrees},
    {HuxPid::kVirtualizerSurroundSpeakerAngle, L"virtualizer-surround-speaker-angle-set", 0, 30,
     units::kDegrees},
    {HuxPid::kVolumeLevelerDrcEnable, L"volume-leveler-drc-enable", 0, 1, units::kSwitch},
    {HuxPid::kEyesTrackingEnable, L"eyes-tracking-enable", 0, 1, units::kSwitch},
    {HuxPid::kVolumeLevelerCompressorEnable, L"volume-leveler-compressor-enable", 0, 1, units::kSwitch},
    {HuxPid::kAdvancedSpeakerVirtualizerStartBin, L"advanced-speaker-virtualizer-start-bin", 0, 76,
     units::kBin},
    {HuxPid::kDynamicSpeakerOptimizationAmount, L"dynamic-speaker-optimization-amount", 0, 8, units::kSteps},
    {HuxPid::kListenerZDistance, L"listener-z-distance", 40, 400, units::kCentimetres},
};
