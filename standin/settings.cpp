/*
 * Holds one table of the properties a caller can set and answers every question from it. The table
 * is built on the first call of Settings(): scalar parameters first, then the records and keys
 * that need a range or layout of their own. FindSetting and KeyOf search it by name, and
 * Setting::ValuesText turns an entry's layout, range and fields into its help text. A change to an
 * entry therefore changes its help as well.
 */
#include "standin/settings.h"

#include <charconv>
#include <stdexcept>

#include "apo/property_keys.h"
#include "engine/core/base/band_map.h"
#include "standin/log_listener.h"

namespace standin {
namespace {

constexpr char kDb16[] = "1/16 dB";
constexpr Range kSwitch{0, 1};
constexpr Range kBandCount{1, mivo::kMaxUserBands};
// Constructed during start-up, as a Field holds strings, and copied by Bands when the table is
// built; Settings() is therefore for calls made after main has begun.
const Field kFrequencies{"frequencies", {mivo::kLowestUserHz, mivo::kHighestUserHz}, "Hz"};
// The most objects whose engine fits the object's pool in every configuration that a file can be given. The
// dearest is 176.4 or 192 kHz, 4, 6 or 8 channels into 8, the harmonic bass generator and the extended bed
// built, every module, the classifier in, and the headphone tuning; measured through this program. One more,
// and that configuration fails at lock, and the object passes the stream untouched.
constexpr Range kObjectsThatFit{0, 52};

Setting Integer(std::string name, const PROPERTYKEY& key, Range range, std::string unit) {
  return {std::move(name), key, Layout::kInteger, range, std::move(unit), {}};
}

// Puts the frequencies ahead of the caller's fields, so they are the first array of each band
// record. "ieq-bands" thus reads as N, then N frequencies, then N targets.
Setting Bands(std::string name, HuxPid pid, std::vector<Field> fields) {
  fields.insert(fields.begin(), kFrequencies);
  return {std::move(name), HuxKey(pid), Layout::kBands, kBandCount, "", std::move(fields)};
}

// The scalars come first and FindSetting stops at its first match, so names must be unique across
// both groups: a later entry with a scalar's name could not be reached.
std::vector<Setting> ListSettings() {
  std::vector<Setting> settings;
  for (const ScalarParameter& scalar : kScalarParameters) {
    settings.push_back(Integer(ToUtf8(scalar.name), HuxKey(scalar.pid), {scalar.lowest, scalar.highest},
                               ToUtf8(scalar.unit)));
  }
  // Ranges are in raw units: -480 in 1/16 dB is -30 dB, and 16384 in Q14 is 1.0. Where an array's
  // count is fixed, the repeats of its fields must add up to it, as 1 + 3 + 1 + 3 = 8 do for the
  // virtualizer's config. A repeat of 0 leaves the length to the range, 1 or 2 spacings for
  // "speaker-interval". An empty range, as for "max-instances", means 0 or more.
  const Setting others[] = {
      {"output-mode",
       HuxKey(HuxPid::kOutputMode),
       Layout::kOutputMode,
       {0, 15},
       "",
       {{"outputs", {1, 10}, ""}, {"matrix", {0, 16384}, "Q14"}}},
      Bands("ieq-bands", HuxPid::kIeqBands, {{"targets", {-480, 480}, kDb16}}),
      Bands("graphic-equalizer-bands", HuxPid::kGraphicEqualizerBands, {{"gains", {-576, 576}, kDb16}}),
      // One array of gains per output channel, in the engine's order; an empty one is flat.
      Bands("audio-optimizer-bands", HuxPid::kAudioOptimizerBands, {{"gains", {-480, 480}, kDb16, 8, true}}),
      Bands("regulator-tuning", HuxPid::kRegulatorTuning,
            {{"low thresholds", {-2080, 0}, kDb16},
             {"high thresholds", {-2080, 0}, kDb16},
             {"isolated bands", kSwitch, "switch"}}),
      {"advanced-speaker-virtualizer-rendering-config",
       HuxKey(HuxPid::kAdvancedSpeakerVirtualizerConfig),
       Layout::kArray,
       {8, 8},
       "",
       {{"count", {4, 256}, ""},
        {"shares", {820, 32767}, "Q15", 3},
        {"switch", kSwitch, ""},
        {"modes", {0, 3}, "", 3}}},
      {"speaker-interval",
       HuxKey(HuxPid::kSpeakerInterval),
       Layout::kArray,
       {1, 2},
       "",
       {{"spacings", {50, 1000}, "mm", 0}}},
      Integer("path-mode", HuxKey(HuxPid::kPathMode), {0, 2},
              "0 all modules, 1 no speaker tuning, 2 no virtualizers either"),
      Integer("content-classifier-disable", HuxKey(HuxPid::kContentClassifierOff), kSwitch, "switch"),
      Integer("harmonic-bass-enable", HuxKey(HuxPid::kHarmonicBassOn), kSwitch, "switch"),
      Integer("max-objects", HuxKey(HuxPid::kMaxObjects), kObjectsThatFit,
              "objects that the engine has room for"),
      Integer("extended-bed-enable", HuxKey(HuxPid::kExtendedBed), kSwitch,
              "allows output mode 15 in place of 10 to 13"),
      Integer("stereo-input-switch", kStereoInputSwitchKey, kSwitch, "keeps stereo input in output mode 1"),
      Integer("spatial-enable", kSpatialEnableKey, kSwitch, "suspends audio sharing"),
      Integer("audio-sharing-enable", kAudioSharingEnableKey, kSwitch, "switch"),
      Integer("audio-sharing-latency", kAudioSharingLatencyKey, {0, kMaxAudioSharingLatencyMs}, "ms"),
      Integer("bypass", PKEY_HUX2_BypassFlag, kSwitch, "switch"),
      Integer("max-instances", PKEY_HUX2_MaxInstances, {}, "streams that are processed at once"),
      Integer("form-factor-override", PKEY_HUX2_FormFactorOverride, {1, 10},
              "1 speakers, 3 headphones, 5 headset"),
      Integer("disable-sysfx", PKEY_AudioEndpoint_Disable_SysFx, kSwitch,
              "Windows' own switch for all effects"),
  };
  settings.insert(settings.end(), std::begin(others), std::end(others));
  return settings;
}

// "N,gains... (-576..576, 1/16 dB)", or for a word of an array, "3 shares (820..32767, Q15)".
std::string FieldText(const Field& field, bool inArray) {
  std::string text;
  if (inArray) {
    // A repeat of 0 has no number to show and gets dots instead: "spacings... (50..1000, mm)". A
    // repeat of 1 shows the bare name.
    text = (field.repeat > 1 ? std::to_string(field.repeat) + " " : "") + field.name +
           (field.repeat ? "" : "...");
  } else {
    // Outside an array record each array carries its own count, hence the "N," in front. The
    // optimizer's gains come out as "8 times N,gains... or 0 (-480..480, 1/16 dB)", where the 0 is
    // the count of an empty array.
    text = (field.repeat > 1 ? std::to_string(field.repeat) + " times N," : "N,") + field.name + "...";
    if (field.mayBeEmpty) text += " or 0";
  }
  return text + " (" + field.range.Text() + (field.unit.empty() ? "" : ", " + field.unit) + ")";
}

}  // namespace

std::string Range::Text() const {
  // Tested first because INT32_MAX is a marker and must not be printed as a limit.
  if (highest == INT32_MAX) return std::to_string(lowest) + " or more";
  if (lowest == highest) return std::to_string(lowest);
  return std::to_string(lowest) + ".." + std::to_string(highest);
}

// Starts with the count or mode and appends the fields in record order. "speaker-interval" gives
// "N (1..2), spacings... (50..1000, mm)".
std::string Setting::ValuesText() const {
  if (layout == Layout::kInteger) return range.Text() + ", " + unit;
  std::string text;
  if (layout == Layout::kOutputMode) {
    // The outputs are a single word, not a counted array, so they are worded as in an array
    // record. The result is "MODE (0..15), or MODE, outputs (1..10), N,matrix... (0..16384, Q14)".
    // This layout needs at least one field.
    text = "MODE (" + range.Text() + "), or MODE, " + FieldText(fields[0], true);
  } else {
    const std::string count = range.lowest == range.highest ? range.Text() : "N (" + range.Text() + ")";
    text = count;
  }
  // The output mode's first field is already in the text, so its loop starts at the second.
  for (size_t i = layout == Layout::kOutputMode ? 1 : 0; i < fields.size(); ++i)
    text += ", " + FieldText(fields[i], layout == Layout::kArray);
  return text;
}

// Built once, even if threads race for the first call, and not changed afterwards. Pointers and
// references into it stay valid while the program runs.
const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = ListSettings();
  return settings;
}

std::string_view OutputModeName(uint32_t mode) {
  // As mivo_vr.h and docs/properties.md name them.
  constexpr std::string_view kNames[] = {"mono",
                                         "stereo",
                                         "matrix-encoded stereo",
                                         "5.1",
                                         "matrix-encoded 5.1",
                                         "7.1",
                                         "5.1.2",
                                         "7.1.2",
                                         "headphones",
                                         "headphones with heights",
                                         "virtualized speaker pairs",
                                         "virtualized speaker pairs with heights",
                                         "crosstalk-cancelled stereo speakers",
                                         "crosstalk-cancelled stereo speakers with heights",
                                         "stereo",
                                         "advanced speakers"};
  // The mode is the index, so the order of the names is fixed. The bound check keeps larger modes
  // out of the array.
  return mode < std::size(kNames) ? kNames[mode] : "stereo";
}

// Matches the whole name, case included. The pointer leads into the shared table and is not the
// caller's to free.
const Setting* FindSetting(std::string_view name) {
  for (const Setting& setting : Settings()) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

// Names are tried before numbers. A number need not belong to a listed setting: any pid that fits
// a DWORD gives a key, which is how unlisted properties are reached.
PROPERTYKEY KeyOf(std::string_view name) {
  if (const Setting* setting = FindSetting(name)) return setting->key;
  DWORD pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The whole text must be digits: "12x" stops before its end, while an empty text, "-1" and a
  // number too large for a DWORD give an error.
  if (error == std::errc() && end == name.data() + name.size()) return {HuxParameterSet, pid};
  throw std::runtime_error("no setting is named \"" + std::string(name) + "\"; --help lists them");
}

}  // namespace standin
