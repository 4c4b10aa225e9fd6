// The two kinds of bypass, and the effects that the object reports.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "apo/object/log_names.h"
#include "tests/host/dll/dll_test.h"

namespace test {
namespace {

class Bypass : public DllTest {
 protected:
  // Processed audio is told from passed audio by its level.
  Bypass() { endpoint.Set("system-gain", -96); }

  // The comparison is exact, so a gain, a delay or a changed channel count each make this false.
  static bool PassesUntouched(Stream& stream) {
    const Audio input = uncorrelated_noise(2, -20, 2000);
    return Play(stream, input) == input;
  }
};

TEST_F(Bypass, FadesLinearlyBothWaysAndTurnsRoundInMidFade) {
  constexpr size_t kDelay = 768, kFade = 1024, kPeriod = 256, kBlock = 256;
  // Each request is followed, after the delay, by the share of dry signal moving one step per frame.
  const struct {
    int32_t bypass;
    // The delay is how long the dry share stands still after the request; it is 0 where a fade is
    // turned round. In the fourth request the share moves for 512 of 1,280 frames and reaches 0.5,
    // from where the fifth brings it back to 0. In the seventh it falls for 256 frames to 0.75,
    // and the last raises it to 1 again.
    size_t frames, delay;
  } requests[] = {
      {0, 4096, 0},      {1, 2560, kDelay},         {0, 2560, kDelay}, {1, kDelay + 512, kDelay},
      {0, 1024, 0},                                                // turns round half way out
      {1, 2560, kDelay}, {0, kDelay + 256, kDelay}, {1, 1024, 0},  // and a quarter of the way in
  };
  for (const auto& [form, key] : {std::pair{InitForm::kThird, "bypass"},
                                  {InitForm::kThird, "disable-sysfx"},
                                  {InitForm::kSecond, "bypass"},
                                  {InitForm::kFirst, "disable-sysfx"}}) {
    SCOPED_TRACE(testing::Message() << key << ", form " << static_cast<int>(form));
    Stream stream(endpoint, form);
    stream.Lock();
    const Signal input = sine(440, -23, 16384, 48000);
    const double wetGain = amplitude_from_db(-6);
    // No restart yet: with the largest possible frame number here, the ramp in wet stays at 1
    // until a full bypass is left.
    size_t now = 0, restart = SIZE_MAX;
    double dryShare = 0, worst = 0;
    // A return from a full bypass restarts the processed path, which takes the input in over its first block.
    const auto wet = [&](size_t frame) {
      // Position in the first block after the restart, taken at the middle of the frame and held
      // at 1 afterwards. The polynomial below turns it into a smooth rise: 0.5 gives 0.125 * (10 -
      // 6) = 0.5, and 1 gives 10 - 9 = 1.
      const double x =
          frame < restart ? 1 : std::min((static_cast<double>(frame - restart) + 0.5) / kBlock, 1.0);
      return input[frame] * wetGain * x * x * x * (10 + x * (6 * x - 15));
    };
    for (const auto& [bypass, frames, delay] : requests) {
      endpoint.Set(key, bypass);
      // The test for exactly 1 is sound because a step of 1/1024 adds up without rounding and the
      // clamp stops at 1. A request that arrives in mid-fade leaves the restart as it was, since
      // the processed path was still in use.
      if (!bypass && dryShare == 1) restart = now;
      const Signal part(input.begin() + now, input.begin() + now + frames);
      const Signal output = Play(stream, {part, part}, kPeriod)[1];
      for (size_t i = 0; i < frames; ++i, ++now) {
        // Both sides lag the input by the same delay, so they are mixed from the same input frame;
        // before the first delay has passed there is nothing to hear.
        const double expected =
            now < kDelay ? 0 : std::lerp(wet(now - kDelay), double{input[now - kDelay]}, dryShare);
        // The first request, 4,096 frames without bypass, lets the processed path settle and is
        // not judged.
        if (now >= 4096) worst = std::max(worst, std::abs(output[i] - expected));
        // The share moves after the sample was compared, so the first frame past the delay still
        // has the old share.
        if (i >= delay) dryShare = std::clamp(dryShare + (bypass ? 1.0 : -1.0) / kFade, 0.0, 1.0);
      }
    }
    EXPECT_LT(db_from_amplitude(worst / peak(input)), -50);
    // The next round may use the other key on the same endpoint, so this one must not stay on.
    endpoint.Set(key, 0);
  }
}

// A lock while a return primes at 192 kHz, into 48 kHz: the new path is primed for its own whole delay before
// its output fades in, from the moment that both sides begin to sound. The dry share is read off the output,
// where the processed side is the input at -6 dB.
TEST_F(Bypass, ALockWhileAReturnPrimesPrimesTheNewPathForItsWholeDelay) {
  constexpr size_t kDelay = 768, kFade = 1024, kPeriod = 256;
  endpoint.Set("bypass", 1);
  Stream stream(endpoint);
  stream.Lock({192000, 2, 2});
  const Signal fast = sine(440, -23, 8192, 192000);
  Play(stream, {fast, fast}, 512);
  endpoint.Set("bypass", 0);
  // A sixth of the 3,072 frames that the path at 192 kHz primes for.
  const Signal primed(fast.begin(), fast.begin() + 512);
  Play(stream, {primed, primed}, 512);
  stream.Unlock();
  stream.Lock({48000, 2, 2});

  const Signal input = sine(440, -23, 4 * kFade, 48000);
  const Signal output = Play(stream, {input, input}, kPeriod)[0];
  // Neither side has anything to give before the delay.
  const double early = peak(Samples(output).first(kDelay));
  EXPECT_EQ(early, 0) << "the processed side was heard while it primed";
  double worst = 0, first = NAN;
  size_t judged = 0;
  for (size_t i = kDelay; i < output.size(); ++i) {
    const double dry = input[i - kDelay], wet = dry * amplitude_from_db(-6);
    // The share is a quotient by dry - wet, which vanishes where the sine crosses zero, so frames
    // below half the peak are left out.
    if (std::abs(dry) < 0.5 * peak(input)) continue;
    // Solves output = wet + share * (dry - wet) for the share: with dry 0.1, wet 0.05 and an
    // output of 0.075 it is 0.5.
    const double share = (output[i] - wet) / (dry - wet);
    // Falls from 1 at frame 768 to 0 at frame 1,792 and stays there.
    const double expected = std::clamp(1 - static_cast<double>(i - kDelay) / kFade, 0.0, 1.0);
    if (std::isnan(first)) first = share;
    worst = std::max(worst, std::abs(share - expected));
    ++judged;
  }
  std::printf(
      "%.1f dBFS before the delay; dry share %.3f where the dry side begins; off the fade by %.4f at most, "
      "in %zu frames\n",
      db_from_amplitude(early), first, worst, judged);
  // Guards against a pass with too little evidence. A sine is above half its peak for two thirds
  // of the time, so about 2,219 of the 3,328 frames after the delay should count, against a floor
  // of 2,048.
  EXPECT_GT(judged, 2 * kFade);
  EXPECT_LT(worst, 0.01);
}

// A period flagged invalid, from 0 to 7 periods after the bypass turns on or off (so in every state of the
// fader), and under the initial bypass. Its input and the output buffer hold NaN: it leaves flagged invalid
// or with every sample written, and what follows is what follows a silent period.
TEST_F(Bypass, AnInvalidPeriodCountsAsSilenceInEveryState) {
  endpoint.Set("system-gain", 0);
  constexpr size_t kPeriod = 480;
  const Signal tone = sine(1000, -20, 48000, 48000);
  struct Period {
    APO_BUFFER_FLAGS flags;
    Signal samples;
  };
  // Plays 40 periods under the opposite bypass, switches at period 40, sends the flagged period
  // `at` periods later and nine valid ones after it. The result starts with the flagged period, so
  // index 0 is that one and the rest show what followed.
  const auto run = [&](const GUID& mode, int32_t bypass, size_t at, APO_BUFFER_FLAGS flags) {
    endpoint.Set("bypass", !bypass);
    Stream stream(endpoint, InitForm::kThird, mode);
    stream.Lock();
    std::vector<Period> periods;
    for (size_t k = 0; k < 40 + at + 10; ++k) {
      if (k == 40) endpoint.Set("bypass", bypass);
      Signal input(2 * kPeriod), output(2 * kPeriod, NAN);
      // The samples are interleaved in two channels, so i / 2 puts the same tone frame in both.
      for (size_t i = 0; i < input.size(); ++i) input[i] = k == 40 + at ? NAN : tone[k * kPeriod + i / 2];
      const APO_BUFFER_FLAGS given = k == 40 + at ? flags : BUFFER_VALID;
      periods.push_back({stream.ProcessPeriod(input, output, given), output});
    }
    return std::vector(periods.begin() + 40 + static_cast<ptrdiff_t>(at), periods.end());
  };
  for (const GUID& mode : {AUDIO_SIGNALPROCESSINGMODE_DEFAULT, AUDIO_SIGNALPROCESSINGMODE_RAW}) {
    for (const int32_t bypass : {1, 0}) {
      // After a switch, the delay of 768 frames and the fade of 1,024 end at frame 1,792, which
      // lies in period 3 of 480 frames. Eight positions therefore cover the wait, the fade and the
      // steady state after it.
      for (size_t at = 0; at < 8; ++at) {
        SCOPED_TRACE(testing::Message() << "bypass " << bypass << ", period " << at << ", raw "
                                        << (mode == AUDIO_SIGNALPROCESSINGMODE_RAW));
        const std::vector<Period> invalid = run(mode, bypass, at, BUFFER_INVALID);
        const std::vector<Period> silent = run(mode, bypass, at, BUFFER_SILENT);
        EXPECT_TRUE(invalid[0].flags == BUFFER_INVALID ||
                    std::ranges::all_of(invalid[0].samples, [](float x) { return std::isfinite(x); }))
            << "flags " << invalid[0].flags;
        // The flagged period itself is left out, as an invalid one may leave with other flags and
        // samples than a silent one.
        for (size_t k = 1; k < invalid.size(); ++k) {
          EXPECT_EQ(invalid[k].flags, silent[k].flags) << "period " << k << " after";
          // NaN is not equal to itself, so samples left unwritten in both runs still fail here.
          EXPECT_TRUE(invalid[k].samples == silent[k].samples) << "period " << k << " after";
        }
      }
    }
  }
}

TEST_F(Bypass, AKeyThatIsSetAtLockTimeGivesTheDelayedInputAtOnce) {
  const std::byte one[] = {std::byte{1}};
  // Writes the key as a blob of one byte straight to the store, before the stream exists, instead
  // of through the endpoint's Set.
  endpoint.Store().SetBlob(standin::KeyOf("bypass"), one);
  Stream stream(endpoint);
  stream.Lock();
  Signal input = white_noise(-20, 4000);
  const Signal output = stream.Process(input);
  // The delay is 768 frames of two interleaved samples, hence 1,536 zeros in front. The input is
  // now longer than the output, and the comparison below ends with the output. It is exact from
  // the first frame, so no fade may be heard.
  input.insert(input.begin(), 2 * 768, 0.0f);
  EXPECT_TRUE(std::equal(output.begin(), output.end(), input.begin()));
}

TEST_F(Bypass, RawAndNotificationStreamsAndAFailedLibraryPassUntouched) {
  for (const GUID& mode : {AUDIO_SIGNALPROCESSINGMODE_RAW, AUDIO_SIGNALPROCESSINGMODE_NOTIFICATION,
                           AUDIO_SIGNALPROCESSINGMODE_MEDIA}) {
    for (const InitForm form : {InitForm::kSecond, InitForm::kThird}) {
      Stream stream(endpoint, form, mode);
      stream.Lock();
      // The media mode is the counterexample: it must be processed, which shows that the check can
      // tell the two apart.
      EXPECT_EQ(PassesUntouched(stream), mode != AUDIO_SIGNALPROCESSINGMODE_MEDIA);
    }
  }
  EXPECT_TRUE(log.Contains("Processing mode is RAW, bypass processing"));

  Stream stream(endpoint);
  stream.LockWithoutAsking({22050, 6, 2});
  Signal frame = {0.1f, 0.2f, 0, 0.5f, 0, 0}, output(2);
  EXPECT_EQ(stream.ProcessPeriod(frame, output), BUFFER_VALID);
  // The fourth input sample goes to both outputs at half its level: 0.1 + 0.25 = 0.35 and 0.2 +
  // 0.25 = 0.45. The other inputs are zero, so their weights are not tested here.
  EXPECT_EQ(output, Signal({0.35f, 0.45f}));
  EXPECT_EQ(stream.ProcessPeriod(frame, output, BUFFER_SILENT), BUFFER_SILENT);
  stream.Unlock();
  // The same object, locked again with the default format, must process: the failure may not
  // outlast its lock.
  stream.Lock();
  EXPECT_NEAR(OutputLevelDb(stream), -46, 0.5);
}

TEST_F(Bypass, APassedStreamMovesTheSidePairOfWindowsSevenOneWhereTheEngineHasIt) {
  Stream stream(endpoint, InitForm::kThird, AUDIO_SIGNALPROCESSINGMODE_RAW);
  const Audio input = uncorrelated_noise(8, -20, 2000);
  stream.Lock({48000, 8, 6, 0x63F, 0x60F});
  // In the Windows order of 0x63F the back pair comes fifth and sixth and the side pair last. The
  // output mask 0x60F has sides but no backs, so inputs 6 and 7 are kept and 4 and 5 are dropped.
  EXPECT_TRUE(Play(stream, input) == Audio({input[0], input[1], input[2], input[3], input[6], input[7]}));
  stream.Unlock();
  // Wide 7.1 has no side pair, so the engine's order stands.
  stream.Lock({48000, 8, 8, 0x63F, 0xFF});
  const Audio engineOrder = {input[0], input[1], input[2], input[3], input[6], input[7], input[4], input[5]};
  EXPECT_TRUE(Play(stream, input) == engineOrder);
  stream.Unlock();
  stream.Lock({48000, 8, 8, 0x63F, 0x63F});
  EXPECT_TRUE(Play(stream, input) == input);
}

TEST_F(Bypass, StreamsBeyondTheInstanceLimitPassUntouched) {
  endpoint.Set("max-instances", 2);
  Stream first(endpoint), second(endpoint), third(endpoint);
  // The order of the locks matters: the first two take the places, and the third finds none left.
  for (Stream* stream : {&first, &second, &third}) stream->Lock();
  EXPECT_FALSE(PassesUntouched(second));
  EXPECT_TRUE(PassesUntouched(third));
  EXPECT_EQ(log.Find("APO instance is reach the ceiling").size(), 1u);

  first.Unlock();
  third.Unlock();
  // The place that the first stream gave up goes to the third when it locks anew.
  third.Lock();
  EXPECT_FALSE(PassesUntouched(third));
  // Without the key the first stream can lock as well, although the second and third still hold
  // their places.
  endpoint.Remove("max-instances");
  first.Lock();
  EXPECT_FALSE(PassesUntouched(first));
}

// The controllable list as text, with "+" behind what is on. The older list must hold just those.
std::string Effects(const Stream& stream, HANDLE changed = nullptr) {
  const auto object = stream.As<IAudioSystemEffects3>();
  AUDIO_SYSTEMEFFECT* effects = nullptr;
  GUID* ids = nullptr;
  UINT count = 0, idCount = 0;
  EXPECT_EQ(object->GetControllableSystemEffectsList(&effects, &count, changed), S_OK);
  EXPECT_EQ(object->GetEffectsList(&ids, &idCount, changed), S_OK);
  // Both lists are owned from here on, so they are freed on return.
  const TaskMemory<void> owners[] = {TaskMemory<void>(effects), TaskMemory<void>(ids)};
  std::wstring text;
  std::vector<GUID> on;
  for (const AUDIO_SYSTEMEFFECT& effect : std::span(effects, count)) {
    EXPECT_FALSE(effect.canSetState);
    text += GuidToName(effect.id) + (effect.state == AUDIO_SYSTEMEFFECT_STATE_ON ? L"+ " : L" ");
    if (effect.state == AUDIO_SYSTEMEFFECT_STATE_ON) on.push_back(effect.id);
  }
  // Compares the order as well as the members.
  EXPECT_TRUE(on == std::vector(ids, ids + idCount));
  return standin::ToUtf8(text);
}

TEST_F(Bypass, TheEffectsListFollowsTheKeysAndSaysWhen) {
  Stream stream(endpoint);
  stream.Lock();
  // The event resets itself when a wait succeeds, so each call of signalled() uses up the signal
  // and a second call tells of a new one.
  const KernelHandle changed(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  const auto signalled = [&] { return WaitForSingleObject(changed.get(), 0) == WAIT_OBJECT_0; };
  EXPECT_EQ(
      Effects(stream, changed.get()),
      "SPEAKER_PROTECTION SPEAKER_COMPENSATION DYNAMIC_RANGE_COMPRESSION LOUDNESS_EQUALIZER EQUALIZER ");
  // A key that changes no effect must not raise the event.
  endpoint.Set("system-gain", 0);
  EXPECT_FALSE(signalled());

  // The keys stay on from one entry to the next, so the number of plus signs grows by one each
  // time. The space before the last name keeps it from matching the end of LOUDNESS_EQUALIZER+.
  const std::pair<const char*, const char*> switches[] = {
      {"regulator-enable", "SPEAKER_PROTECTION+"},
      {"audio-optimizer-enable", "SPEAKER_COMPENSATION+"},
      {"volume-modeler-enable", "DYNAMIC_RANGE_COMPRESSION+"},
      {"volume-leveler-enable", "LOUDNESS_EQUALIZER+"},
      {"output-mode", "VIRTUAL_SURROUND+"},
      {"graphic-equalizer-enable", " EQUALIZER+"}};
  ptrdiff_t on = 0;
  for (const auto& [name, entry] : switches) {
    endpoint.Set(name, 1);
    EXPECT_TRUE(signalled()) << name;
    const std::string effects = Effects(stream, changed.get());
    EXPECT_NE(effects.find(entry), std::string::npos) << effects;
    EXPECT_EQ(std::ranges::count(effects, '+'), ++on) << effects;
  }
  EXPECT_EQ(Effects(Stream(endpoint, InitForm::kThird, AUDIO_SIGNALPROCESSINGMODE_RAW)).find('+'),
            std::string::npos);
  for (const char* name : {"bypass", "disable-sysfx"}) {
    endpoint.Set(name, 1);
    EXPECT_TRUE(signalled()) << name;
    EXPECT_EQ(Effects(stream, changed.get()).find('+'), std::string::npos) << name;
    endpoint.Set(name, 0);
    // Uses up the signal of the key's return to 0, which would otherwise satisfy the check for the
    // next key.
    signalled();
  }
  EXPECT_EQ(stream.As<IAudioSystemEffects3>()->SetAudioSystemEffectState(AUDIO_EFFECT_TYPE_EQUALIZER,
                                                                         AUDIO_SYSTEMEFFECT_STATE_OFF),
            static_cast<HRESULT>(0x88890042));
}

TEST_F(Bypass, TheVirtualizerEffectFollowsFormFactorAndOutputMode) {
  const struct {
    EndpointFormFactor formFactor;
    // 0 and 11 leave the endpoint's own form factor in force, while Handset turns speakers into
    // headphones and Speakers does the reverse.
    int32_t override;
    // In the first four records the third value equals the number of values after it. The last
    // three break this, with 2 before a single value, with -1 or with no third value, and then no
    // virtualizer is listed.
    std::vector<int32_t> record;
    const char* between;
  } cases[] = {
      {Headphones, 0, {8, 2, 0}, "VIRTUAL_HEADPHONES+ "},
      {Headphones, 11, {2, 2, 0}, "VIRTUAL_HEADPHONES "},
      {Speakers, Handset, {9, 2, 1, 16384}, "VIRTUAL_HEADPHONES+ "},
      {Headphones, Speakers, {8, 2, 0}, "VIRTUAL_SURROUND+ "},
      {Headphones, 0, {8, 2, 2, 16384}, ""},
      {Headphones, 0, {8, 2, -1}, ""},
      {Headphones, 0, {8, 2}, ""},
  };
  for (const auto& c : cases) {
    Endpoint other(host, c.formFactor);
    other.Set("form-factor-override", c.override);
    other.SetRecord("output-mode", c.record);
    // The stream is never locked: the list is available without it.
    const std::string effects = Effects(Stream(other));
    // Matching the end of the text fixes the place of the entry too, and an empty one demands that
    // nothing stands between the two equalizers.
    EXPECT_TRUE(effects.ends_with(std::string("LOUDNESS_EQUALIZER ") + c.between + "EQUALIZER ")) << effects;
  }
}

}  // namespace
}  // namespace test
