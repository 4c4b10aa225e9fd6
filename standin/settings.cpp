#include "standin/settings.h"

#include <charconv>
#include <stdexcept>

#include "apo/property_keys.h"
#include "standin/log_listener.h"

namespace standin {
namespace {

std::vector<Setting> ListSettings() {
  std::vector<Setting> settings;
  for (const ScalarParameter& scalar : kScalarParameters) {
    const std::string range = std::to_string(scalar.lowest) + ".." + std::to_string(scalar.highest);
    settings.push_back({ToUtf8(scalar.name), HuxKey(scalar.pid), range + ", " + ToUtf8(scalar.unit)});
  }
  const Setting others[] = {
      {"output-mode", HuxKey(HuxPid::kOutputMode), "MODE (0..15), or MODE,OUTPUTS, N,matrix... (0..16384)"},
      {"ieq-bands", HuxKey(HuxPid::kIeqBands), "N, N,Hz..., N,targets... (-480..480, 1/16 dB)"},
      {"graphic-equalizer-bands", HuxKey(HuxPid::kGraphicEqualizerBands),
       "N, N,Hz..., N,gains... (-576..576, 1/16 dB)"},
      {"audio-optimizer-bands", HuxKey(HuxPid::kAudioOptimizerBands),
       "N, N,Hz..., 8 times N,gains... (-480..480, 1/16 dB)"},
      {"regulator-tuning", HuxKey(HuxPid::kRegulatorTuning),
       "N, N,Hz..., N,low..., N,high... (-2080..0, 1/16 dB), N,isolated..."},
      {"advanced-speaker-virtualizer-rendering-config", HuxKey(HuxPid::kAdvancedSpeakerVirtualizerConfig),
       "8, count (4..256), 3 shares (820..32767), switch, 3 modes (0..3)"},
      {"speaker-interval", HuxKey(HuxPid::kSpeakerInterval), "N (1..2), spacings... (50..1000, mm)"},
      {"path-mode", HuxKey(HuxPid::kPathMode),
       "0 all modules, 1 no speaker tuning, 2 no virtualizers either"},
      {"content-classifier-disable", HuxKey(HuxPid::kContentClassifierOff), "0..1, switch"},
      {"harmonic-bass-enable", HuxKey(HuxPid::kHarmonicBassOn), "0..1, switch"},
      {"max-objects", HuxKey(HuxPid::kMaxObjects), "0 or more, objects that the engine has room for"},
      {"extended-bed-enable", HuxKey(HuxPid::kExtendedBed),
       "0..1, allows output mode 15 in place of 10 to 13"},
      {"stereo-input-switch", kStereoInputSwitchKey, "0..1, keeps stereo input in output mode 1"},
      {"spatial-enable", kSpatialEnableKey, "0..1, suspends audio sharing"},
      {"audio-sharing-enable", kAudioSharingEnableKey, "0..1, switch"},
      {"audio-sharing-latency", kAudioSharingLatencyKey, "0..800, ms"},
      {"bypass", PKEY_HUX2_BypassFlag, "0..1, switch"},
      {"max-instances", PKEY_HUX2_MaxInstances, "0 or more, streams that are processed at once"},
      {"form-factor-override", PKEY_HUX2_FormFactorOverride, "1..10 (1 speakers, 3 headphones, 5 headset)"},
      {"disable-sysfx", PKEY_AudioEndpoint_Disable_SysFx, "0..1, Windows' own switch for all effects"},
  };
  settings.insert(settings.end(), std::begin(others), std::end(others));
  return settings;
}

}  // namespace

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = ListSettings();
  return settings;
}

PROPERTYKEY KeyOf(std::string_view name) {
  for (const Setting& setting : Settings()) {
    if (setting.name == name) return setting.key;
  }
  DWORD pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error == std::errc() && end == name.data() + name.size()) return {HuxParameterSet, pid};
  throw std::runtime_error("no setting is named \"" + std::string(name) + "\"; --help lists them");
}

}  // namespace standin
