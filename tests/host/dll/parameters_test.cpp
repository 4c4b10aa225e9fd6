// Every key of the processing parameters has to reach its own setter.
#include <functional>

#include "tests/host/dll/dll_test.h"
#include "tests/host/dll/reference_engine.h"
#include "tests/support/recordings.h"

namespace {

using namespace test;
using Words = std::vector<int32_t>;

// One processing parameter: the property id under which the endpoint stores it, and the engine
// call that has to have the same effect. The tests give the words to the DLL through the store and
// to a reference engine through `set`, then compare the sound.
struct Key {
  uint32_t pid;
  // Gets the words exactly as they are stored, counts included, and picks the setter's arguments
  // out of them.
  std::function<void(mivo_vr_state_s*, const Words&)> set;
  Words usual;  // chosen so that every module is at work
  // Has to make an audible difference from `usual` in at least one scene, or the key is reported
  // as a failure.
  Words changed;
};

// Builds a key of a single integer. `Value` is deduced from the setter, so signed and unsigned
// setters both fit, and the stored word is cast to what the setter takes.
template <typename Value>
Key Scalar(uint32_t pid, void (*setter)(mivo_vr_state_s*, Value), int32_t usual, int32_t changed) {
  return {pid,
          [=](mivo_vr_state_s* state, const Words& w) { setter(state, static_cast<Value>(w[0])); },
          {usual},
          {changed}};
}

// The band records here have two bands, so each array takes three words.
const int32_t* Array(const Words& record, size_t index) { return &record[2 + 3 * index]; }
// Signed and unsigned forms of one integer type may alias, so the words can be read in place
// without a copy.
const uint32_t* UnsignedArray(const Words& record, size_t index) {
  return reinterpret_cast<const uint32_t*>(Array(record, index));
}

// Starts with the number of bands, after which each array has its own count before its values.
// {{64, -64}} becomes {2, 2, 300, 4000, 2, 64, -64}, where Array(record, 0) points at 300 and
// Array(record, 1) at 64.
Words Bands(std::initializer_list<std::pair<int32_t, int32_t>> arrays) {
  Words record = {2, 2, 300, 4000};
  for (const auto& [low, high] : arrays) record.insert(record.end(), {2, low, high});
  return record;
}

// Eight channels with a different pair of gains each, so that exchanged channels would be heard.
// Only the first two depend on `gain`; the others are the same in the usual and the changed
// record.
Words OptimizerBands(int32_t gain) {
  return Bands({{gain, 0}, {0, gain}, {16, 0}, {0, 16}, {32, 0}, {0, 32}, {48, 0}, {0, 48}});
}

void SetIeq(mivo_vr_state_s* state, const Words& w) {
  mivo_vr_ieq_bands_set(state, 2, UnsignedArray(w, 0), Array(w, 1));
}

void SetOptimizer(mivo_vr_state_s* state, const Words& w) {
  // The record holds eight channels, so the last two of the ten pointers stay null.
  const int32_t* gains[10] = {};
  // Array 0 holds the frequencies, so channel c is array 1 + c. The last one starts at word 2 + 3
  // * 8 = 26 and ends with the record, which has 28.
  for (size_t c = 0; c < 8; ++c) gains[c] = Array(w, 1 + c);
  mivo_vr_audio_optimizer_bands_set(state, 2, UnsignedArray(w, 0), gains);
}

void SetEqualizer(mivo_vr_state_s* state, const Words& w) {
  mivo_vr_graphic_equalizer_bands_set(state, 2, UnsignedArray(w, 0), Array(w, 1));
}

// The last array goes in unsigned, like the frequencies; the two between them are signed.
void SetRegulator(mivo_vr_state_s* state, const Words& w) {
  mivo_vr_regulator_tuning_set(state, 2, UnsignedArray(w, 0), Array(w, 1), Array(w, 2), UnsignedArray(w, 3));
}

// This setter takes no length, so the count in w[0] is skipped. The changed record has one word
// more than the usual one, and must still sound like the setter's result.
void SetVirtualizer(mivo_vr_state_s* state, const Words& w) {
  mivo_vr_advanced_speaker_virtualizer_rendering_config_set(state, &w[1]);
}

// Here the leading count is handed on, followed by as many intervals.
void SetInterval(mivo_vr_state_s* state, const Words& w) {
  mivo_dynamic_speaker_optimization_speaker_interval_set(state, w[0], &w[1]);
}

// Rows of one integer come first, then the records. The output mode (40) and the extended bed (79)
// are absent because each scene sets them, and 60 to 63 because they go into the engine's init
// info, which has a test of its own. A new key belongs here, and the count that the first test
// asserts has to follow.
const Key kKeys[] = {
    Scalar(0, mivo_vr_system_gain_set, -32, -96),
    Scalar(1, mivo_vr_calibration_boost_set, 16, 32),
    Scalar(2, mivo_vr_volmax_boost_set, 48, 96),
    Scalar(3, mivo_vr_pregain_set, -16, -160),
    Scalar(4, mivo_vr_postgain_set, -16, -320),
    Scalar(5, mivo_vr_volume_modeler_calibration_set, -160, -80),
    Scalar(6, mivo_vr_volume_leveler_out_target_set, -320, -400),
    Scalar(7, mivo_vr_volume_leveler_in_target_set, -320, -480),
    Scalar(8, mivo_vr_volume_modeler_enable_set, 1, 0),
    Scalar(9, mivo_vr_ieq_enable_set, 1, 0),
    Scalar(10, mivo_vr_volume_leveler_enable_set, 1, 0),
    Scalar(11, mivo_vr_volume_leveler_amount_set, 7, 2),
    Scalar(12, mivo_vr_ieq_amount_set, 10, 16),
    Scalar(14, mivo_vr_bass_enhancer_enable_set, 1, 0),
    Scalar(15, mivo_vr_bass_enhancer_boost_set, 96, 192),
    Scalar(16, mivo_vr_bass_enhancer_cutoff_frequency_set, 200, 400),
    Scalar(17, mivo_vr_bass_enhancer_width_set, 16, 48),
    Scalar(19, mivo_vr_audio_optimizer_enable_set, 1, 0),
    Scalar(20, mivo_vr_graphic_equalizer_enable_set, 1, 0),
    Scalar(23, mivo_vr_regulator_enable_set, 1, 0),
    Scalar(24, mivo_vr_regulator_speaker_dist_enable_set, 1, 0),
    Scalar(25, mivo_vr_regulator_relaxation_amount_set, 96, 16),
    Scalar(26, mivo_vr_regulator_timbre_preservation_set, 12, 4),
    Scalar(27, mivo_vr_regulator_overdrive_set, 0, 96),
    Scalar(31, mivo_vr_mi_ieq_steering_enable_set, 0, 1),
    Scalar(32, mivo_vr_mi_qv_leveler_steering_enable_set, 0, 1),
    Scalar(33, mivo_vr_mi_dialog_enhancer_steering_enable_set, 0, 1),
    Scalar(34, mivo_vr_mi_surround_compressor_steering_enable_set, 0, 1),
    Scalar(35, mivo_vr_surround_decoder_enable_set, 1, 0),
    Scalar(36, mivo_vr_surround_boost_set, 96, 16),
    Scalar(37, mivo_vr_dialog_enhancer_ducking_set, 4, 12),
    Scalar(38, mivo_vr_dialog_enhancer_amount_set, 8, 16),
    Scalar(39, mivo_vr_dialog_enhancer_enable_set, 1, 0),
    Scalar(49, mivo_vr_mi_virtualizer_steering_enable_set, 0, 1),
    Scalar(50, mivo_vr_bass_extraction_enable_set, 1, 0),
    Scalar(51, mivo_vr_bass_extraction_cutoff_frequency_set, 200, 120),
    Scalar(52, mivo_vr_height_filter_mode_set, 0, 1),
    Scalar(56, mivo_vr_virtualizer_front_speaker_angle_set, 5, 12),
    Scalar(57, mivo_vr_virtualizer_height_speaker_angle_set, 6, 14),
    Scalar(58, mivo_vr_virtualizer_surround_speaker_angle_set, 7, 16),
    Scalar(76, mivo_vr_volume_leveler_drc_enable_set, 1, 0),
    Scalar(77, mivo_vr_eyes_tracking_enable_set, 0, 1),
    Scalar(78, mivo_vr_volume_leveler_compressor_enable_set, 1, 0),
    Scalar(80, mivo_vr_advanced_speaker_virtualizer_start_bin_set, 6, 30),
    Scalar(82, mivo_vr_dynamic_speaker_optimization_amount_set, 4, 8),
    Scalar(84, mivo_vr_listener_z_distance_set, 100, 60),
    {13, SetIeq, Bands({{64, -64}}), Bands({{-160, 160}})},
    {18, SetOptimizer, OptimizerBands(-16), OptimizerBands(-96)},
    {21, SetEqualizer, Bands({{16, -16}}), Bands({{-96, 96}})},
    {22, SetRegulator, Bands({{-720, -800}, {-480, -560}, {1, 0}}),
     Bands({{-900, -800}, {-640, -560}, {0, 1}})},
    {81, SetVirtualizer, {8, 103, 32568, 6698, 5090, 1, 1, 1, 1}, {9, 40, 20000, 9000, 3000, 0, 2, 2, 2, 99}},
    {83, SetInterval, {2, 200, 300}, {2, 600, 100}},
};

// Speech in the centre, over noise that is loud enough to be ducked.
Audio Programme(uint32_t channels) {
  constexpr size_t kFrames = 128 * 256;
  Audio audio = uncorrelated_noise(channels, -35, kFrames);
  const Signal speech = recorded_speech(-20, kFrames, 48000);
  // Stereo has no centre, so the speech goes into both channels equally; otherwise it goes into
  // channel 2 alone.
  for (uint32_t c : channels == 2 ? Words{0, 1} : Words{2}) {
    for (size_t i = 0; i < kFrames; ++i) audio[c][i] += speech[i];
  }
  return audio;
}

// Speech steers the leveler and the surround compressor to what they do unsteered. Plain noise holds the
// first back for a while, and music the second.
Audio NoiseThenMusic(uint32_t channels) {
  constexpr size_t kFrames = 512 * 256;
  Audio audio = uncorrelated_noise(channels, -40, kFrames);
  const Signal music = recorded_music(0, -35, kFrames, 48000);
  // Music follows the noise in every channel, so the result is twice kFrames long: 262144 frames,
  // about 5.5 seconds at 48 kHz.
  for (Signal& signal : audio) signal.insert(signal.end(), music.begin(), music.end());
  return audio;
}

// No single stream is touched by every key.
struct Scene {
  uint32_t inputChannels;
  // The second word is the number of output channels, with which the stream is locked too.
  Words outputMode;
  bool extendedBed = false;
  Audio (*programme)(uint32_t channels) = Programme;
};

// The 24 is the number of words that follow, four for each of six pairs. Each pair goes straight
// to left and right without crossing over, at gains that fall from 9000 to 6500, so no two pairs
// are treated alike.
Words AdvancedSpeakersToStereo() {
  Words record = {MIVO_VR_MODE_ADVANCED_SPEAKERS, 2, 24};
  for (int pair = 0; pair < 6; ++pair)
    record.insert(record.end(), {9000 - 500 * pair, 0, 0, 9000 - 500 * pair});
  return record;
}

// A key is tried in these scenes in turn until one makes it heard. Removing or altering a scene
// can leave a key without any, which the test then reports.
const Scene kScenes[] = {
    {6, {MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS, 8, 0}},
    {6, AdvancedSpeakersToStereo(), true},
    {2, {MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS, 8, 0}},
    {2, {MIVO_VR_MODE_STEREO_SPEAKERS, 2, 0}},  // the virtualizer is steered only from stereo to stereo
    {6, {MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS, 8, 0}, false, NoiseThenMusic},
};

// Renders what the DLL should give, with all keys at their usual values except `changed`. A null
// pointer changes none.
Audio Expected(const Scene& scene, const Audio& input, const Key* changed) {
  mivo_vr_init_info_s info = WithClassifier();
  info.extended_bed = scene.extendedBed;
  ReferenceEngine engine(info);
  engine.SetOutputMode(scene.outputMode);
  // Keys are told apart by address, so `changed` has to point into kKeys; a copy of a key would
  // never match and would leave the usual values in place.
  for (const Key& key : kKeys) key.set(engine, &key == changed ? key.changed : key.usual);
  // An endpoint of eight channels is 7.1 in Windows' order.
  const Audio output = engine.Play(input);
  return output.size() == 8 ? ExchangePairs(output) : output;
}

// By far more than rounding, which a steering value of almost 1 would cause too.
bool ClearlyDiffer(const Audio& one, const Audio& other) {
  constexpr double kClearDb = -100;
  // Channels count as equal while their difference stays below -100 dB, so a single channel above
  // that is enough. The first argument is taken by value because the difference is written over
  // it.
  return !std::ranges::equal(one, other, [](Signal difference, const Signal& subtracted) {
    std::ranges::transform(difference, subtracted, difference.begin(), std::minus());
    return rms_db(difference) < kClearDb;
  });
}

class Parameters : public DllTest {
 protected:
  void Store(uint32_t pid, const Words& words) {
    const std::string name = std::to_string(pid);
    // A single word is stored as a plain integer and anything longer as a record, the two forms
    // that the keys come in.
    words.size() == 1 ? endpoint.Set(name, words[0]) : endpoint.SetRecord(name, words);
  }

  // The usual values are read at the lock; the changed one comes as a notification.
  Audio PlayWithChange(const Scene& scene, const Audio& input, const Key& changed) {
    Store(79, {scene.extendedBed});
    Store(40, scene.outputMode);
    for (const Key& key : kKeys) Store(key.pid, key.usual);
    Stream stream(endpoint);
    stream.Lock({48000, scene.inputChannels, static_cast<uint32_t>(scene.outputMode[1])});
    // Coming after the lock, this reaches a running engine. Stored earlier, it would be read with
    // the others, and the test would say nothing about notifications.
    Store(changed.pid, changed.changed);
    // Nothing has been played before the change, so the output can equal that of an engine that
    // had the value from its start.
    return Play(stream, input);
  }
};

TEST_F(Parameters, EveryRowAndRecordSoundsLikeItsSetter) {
  std::vector<const Key*> unheard;
  for (const Key& key : kKeys) unheard.push_back(&key);
  // 46 integer rows and 6 records. A row that is lost or added by mistake fails here, before the
  // long rendering.
  ASSERT_EQ(unheard.size(), 46u + 6);

  for (const Scene& scene : kScenes) {
    const Audio input = scene.programme(scene.inputChannels), usual = Expected(scene, input, nullptr);
    // The predicate also does the testing: a key that is heard in this scene is compared with the
    // DLL once and struck off, so later scenes deal only with the rest.
    std::erase_if(unheard, [&](const Key* key) {
      const Audio expected = Expected(scene, input, key);
      // Decided on the reference engine alone. Where even that does not change, equal output from
      // the DLL would prove nothing, so the key waits for another scene.
      if (!ClearlyDiffer(expected, usual)) return false;
      EXPECT_TRUE(PlayWithChange(scene, input, *key) == expected) << "pid " << key->pid;
      return true;
    });
  }
  for (const Key* key : unheard) ADD_FAILURE() << "pid " << key->pid << " changes no scene";
}

TEST_F(Parameters, TheLevelerAndABandRecordAreHeard) {
  // Each call makes and locks a new stream, so it picks up the settings made just before it and
  // carries over no state from the last signal.
  const auto levelOf = [&](const Signal& signal) {
    Stream stream(endpoint);
    stream.Lock();
    return rms_db(settled(Play(stream, {signal, signal})[0]));
  };
  // One tone lies below the lower band of 600 Hz and the other above the upper band of 2000 Hz, so
  // each gets the full gain of its nearest band.
  const Signal low = sine(141, -30, 24000, 48000), high = sine(5813, -30, 24000, 48000);
  endpoint.Set("graphic-equalizer-enable", 1);
  // Gains are in 1/16 dB: 96 is +6 dB and -48 is -3 dB, the two shifts expected below.
  endpoint.SetRecord("graphic-equalizer-bands", {2, 2, 600, 2000, 2, 96, -48});
  EXPECT_NEAR(levelOf(low), -30 + 6, 0.3);
  EXPECT_NEAR(levelOf(high), -30 - 3, 0.3);

  endpoint.Set("graphic-equalizer-enable", 0);
  const Signal quiet = pink_noise(-45, 6 * 48000, 48000), loud = pink_noise(-20, 6 * 48000, 48000);
  // With the leveler off the levels stay as far apart as they went in, -20 - (-45) = 25 dB. This
  // is what the last check is measured against.
  EXPECT_NEAR(levelOf(loud) - levelOf(quiet), 25, 0.1);
  endpoint.Set("volume-leveler-enable", 1);
  endpoint.Set("volume-leveler-amount", 10);
  EXPECT_LT(levelOf(loud) - levelOf(quiet), 12);
}

TEST_F(Parameters, ThePoolHoldsAnEngineWithEveryModule) {
  endpoint.Set("harmonic-bass-enable", 1);
  endpoint.Set("max-objects", 32);
  // -96 in 1/16 dB is -6 dB, which takes the usual -40 to -46. Audio that merely passed through
  // would stay at -40, so the level shows that an engine was really made.
  endpoint.Set("system-gain", -96);
  for (bool extendedBed : {false, true}) {
    endpoint.Set("extended-bed-enable", extendedBed);
    for (uint32_t rate : {48000, 192000}) {
      Stream stream(endpoint);
      stream.Lock({rate, 8, 8});
      EXPECT_NEAR(OutputLevelDb(stream), -46, 1) << rate << " Hz, extended bed " << extendedBed;
    }
  }
}

TEST_F(Parameters, TheEngineIsBuiltFromItsKeys) {
  const Audio input = Programme(2);
  const auto expected = [&](const mivo_vr_init_info_s& info) {
    ReferenceEngine engine(info);
    for (const Key& key : kKeys) key.set(engine, key.usual);
    // Comes after the loop, whose usual value for this key is 0.
    mivo_vr_mi_ieq_steering_enable_set(engine, 1);
    return engine.Play(input);
  };
  for (const Key& key : kKeys) Store(key.pid, key.usual);
  // The classifier is heard only where it steers. This value starts from 0, whatever the content.
  endpoint.Set("mi-ieq-steering-enable", 1);

  using Info = mivo_vr_init_info_s;
  Info info = WithClassifier();
  Stream stream(endpoint);
  const std::pair<uint32_t, uint32_t Info::*> words[] = {
      {61, &Info::content_classifier_off}, {62, &Info::harmonic_bass_on}, {60, &Info::path_mode}};
  // The changes add up: every word stays set in `info` and in the store, so each step is compared
  // with the one before it.
  for (const auto& [pid, word] : words) {
    const Audio before = expected(info);
    info.*word = 1;
    Store(pid, {1});
    // The init info is used when an engine is built, so a new lock is needed for the key to take
    // effect.
    stream.Lock();
    const Audio output = Play(stream, input);
    EXPECT_TRUE(output == expected(info)) << "pid " << pid;
    // Equality alone would also hold for a key that does nothing in this programme; the difference
    // from `before` rules that out.
    EXPECT_TRUE(ClearlyDiffer(output, before)) << "pid " << pid;
  }

  // The object count shows only in the memory that the engine asks for.
  for (int32_t objects : {int32_t{MIVO_VR_MAX_OBJECTS}, 100'000}) {
    Store(63, {objects});
    stream.Lock({.rate = 192000});
    // Output that equals the input, in spite of all the parameters set above, shows that no engine
    // is at work: this many objects at 192 kHz ask for more memory than there is.
    EXPECT_TRUE(Play(stream, input) == input) << objects << " objects";
  }
}

TEST_F(Parameters, AreLoggedAsRowsAndMustBeIntegersOrWholeWords) {
  Stream stream(endpoint);
  stream.Lock();
  // The text stops before the property id, so it matches the line of every id.
  EXPECT_EQ(log.Find("Failed to get value of property key {F112024A-FE30-42A8-80AB-8DD825A06F78},").size(),
            46u);
  EXPECT_TRUE(
      log.Contains("| output-mode:processing_mode                    |     0 |    15 |    DEFAULT | 1"));
  // Clears the failures logged by the lock, which would otherwise spoil the check further down
  // that there are none.
  log.Take();

  // A record of two words for an integer key is accepted, and its first word, -320, is the value.
  endpoint.SetRecord("system-gain", {-320, 5});
  EXPECT_TRUE(log.Contains(": | system-gain                                    | -2080 |   480 | -320"));
  Store(21, Bands({{-96, 48}}));
  EXPECT_TRUE(log.Contains("| graphic-equalizer-bands:gains                  |  -576 |   576 | -96, 48"));
  EXPECT_FALSE(log.Contains("Failed to get value"));

  // Three bytes do not fill one 32-bit word, so the value has to be refused.
  const std::byte tooShort[3] = {};
  endpoint.Store().SetBlob(standin::KeyOf("listener-z-distance"), tooShort);
  // Writing to the store directly tells nobody, so the change is announced by hand. The 84 in the
  // expected line is this key's property id.
  host.AnnounceChange(endpoint.GetDevice(), standin::KeyOf("listener-z-distance"));
  EXPECT_TRUE(log.Contains("Failed to get value of property key {F112024A-FE30-42A8-80AB-8DD825A06F78},84."));
}

}  // namespace
