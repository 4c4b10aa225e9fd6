/*
 * Decodes channel pairs into a wider layout, in place, one block per call. The input pairs are
 * copied to scratch first; then the statistics kept from block to block are updated and give each
 * band's steering; then each instance spreads the ambience, adds the dominant sound, and has its
 * outputs stored or mixed into the buffer. The upper buffer follows with the steering of the main
 * buffer's last band. Between calls only the statistics, the decorrelators and the mode persist.
 */
#include "engine/spatial/surround_decoder/surround_decoder.h"

#include <algorithm>
#include <span>
#include <utility>

#include "engine/spatial/surround_decoder/configurations.h"
#include "engine/spatial/surround_decoder/decorrelator.h"
#include "engine/spatial/surround_decoder/steering.h"

namespace mivo {

// What one instance carries from block to block. It goes with the route's position in the
// configuration: route i uses instances[i], whichever channels it decodes.
struct surround_decoder_instance_s {
  PerBand<band_statistics_s> statistics;
  Decorrelator decorrelator;
};

struct surround_decoder_s {
  std::array<surround_decoder_instance_s, kMaxUpmixInstances> instances;
  // The mode of the last call, kept so that a change can be noticed.
  bool full_mode;
};

namespace {

// Sources 0 and 1 are the pair's own ambience. The rest come from the decorrelator, which counts
// from 0 again, so source 3 is its output 1.
constexpr uint32_t kUndelayedSources = 2;

// The main and the upper buffer pass through the same records, one after the other.
struct Work {
  PerBand<band_steering_s>* steering;                 // per instance
  std::array<pair_bin_s*, kMaxUpmixInstances> pairs;  // read before any instance writes
  std::array<Complex4*, kMaxUpmixOutputs> outputs;    // of the running instance
};

Work carve_work(Carver& carver, uint32_t upper_bins) {
  // Channels are read and written two bins at a time, hence the rounding: with 61 bins the last
  // step fills bin 61 as well. The main buffer's count is not passed in, so kBinStride has to
  // cover it.
  const uint32_t bins = std::max(kBinStride, round_up(upper_bins, kLanes));
  Work work{};
  work.steering = carver.take<PerBand<band_steering_s>>(kMaxUpmixInstances);
  for (pair_bin_s*& pair : work.pairs) pair = carver.take<pair_bin_s>(bins);
  for (Complex4*& output : work.outputs) output = carver.take<Complex4>(bins);
  return work;
}

// The bands that a buffer's bins are steered as.
struct Bands {
  uint32_t first_band;
  // Ascending and exclusive, one per band; the first band starts at the buffer's bin 0.
  std::span<const uint32_t> ends;
  uint32_t first_bin;  // of the buffer, in the whole spectrum
};

// Both take two bins at a time, and so may touch a spare one.
void read_channel(const mivo_vr_band_buffer_s& buffer, uint32_t channel, pair_bin_s* pair,
                  Complex4 pair_bin_s::*side) {
  float* const* slots = buffer.data[channel];
  const float *s0 = slots[0], *s1 = slots[1], *s2 = slots[2], *s3 = slots[3];
  for (size_t bin = 0, bins = buffer.bins; bin < bins; bin += 2) {
    // A slot holds re, im, re, im, so one load takes two bins of one slot. The transpose leaves re
    // and im of the first bin, then of the second, each across the four slots.
    f32x4 a = load4(s0 + 2 * bin), b = load4(s1 + 2 * bin), c = load4(s2 + 2 * bin), d = load4(s3 + 2 * bin);
    transpose4(a, b, c, d);
    pair[bin].*side = {a, b};
    pair[bin + 1].*side = {c, d};
  }
}

// Without Add the old contents are not loaded, so a channel that is new to the buffer can be
// written.
template <bool Add>
void write_channel(const mivo_vr_band_buffer_s& buffer, uint32_t channel, const Complex4* output) {
  float* const* slots = buffer.data[channel];
  float *s0 = slots[0], *s1 = slots[1], *s2 = slots[2], *s3 = slots[3];
  const auto put = [](float* to, f32x4 value) { store4(to, Add ? load4(to) + value : value); };
  for (size_t bin = 0, bins = buffer.bins; bin < bins; bin += 2) {
    f32x4 a = output[bin].re, b = output[bin].im, c = output[bin + 1].re, d = output[bin + 1].im;
    transpose4(a, b, c, d);
    put(s0 + 2 * bin, a);
    put(s1 + 2 * bin, b);
    put(s2 + 2 * bin, c);
    put(s3 + 2 * bin, d);
  }
}

pair_bin_s ambience_of(const pair_bin_s& bin, const band_steering_s& steering) {
  return {pair_mix(bin, steering.left_ambience), pair_mix(bin, steering.right_ambience)};
}

// One instance at work on one buffer.
struct Pass {
  const upmix_instance_s& instance;
  const ambience_mode_s& ambience;
  Decorrelator& decorrelator;
  const pair_bin_s* pair;
  const std::array<Complex4*, kMaxUpmixOutputs>& outputs;
  // Added to a buffer's own bin to address the decorrelator, which takes both buffers as one
  // spectrum.
  uint32_t first_bin;
  float gain;
};

struct BinRange {
  uint32_t first;
  uint32_t end;
};

// Stores its outputs outright, so in each band it has to run before add_dominant, which adds to
// them.
template <uint32_t Sources>
void spread_ambience(const Pass& pass, const band_steering_s& steering, BinRange bins) {
  const float steady = steering.steady * pass.gain, transient = steering.transient * pass.gain;
  const uint32_t outputs = pass.instance.outputs;
  float matrix[kMaxUpmixOutputs][Sources];
  // The matrices are blended once per band, gain included, which leaves the bin loop one factor
  // per source and output. At a gain of 1, weights of 0.75 and 0.25 on entries of 0.4 and 0.8 give
  // 0.5.
  for (uint32_t output = 0; output < outputs; ++output) {
    for (uint32_t source = 0; source < Sources; ++source) {
      matrix[output][source] =
          steady * pass.ambience.steady[output][source] + transient * pass.ambience.transient[output][source];
    }
  }

  for (uint32_t bin = bins.first; bin < bins.end; ++bin) {
    const pair_bin_s ambience = ambience_of(pass.pair[bin], steering);
    Complex4 sources[Sources] = {ambience.left, ambience.right};
#pragma GCC unroll 3
    // Runs zero times when there are only two sources.
    for (uint32_t source = kUndelayedSources; source < Sources; ++source)
      sources[source] = pass.decorrelator.read(pass.first_bin + bin, source - kUndelayedSources);

    for (uint32_t output = 0; output < outputs; ++output) {
      Complex4 sum = sources[0] * splat(matrix[output][0]);
#pragma GCC unroll 4
      for (uint32_t source = 1; source < Sources; ++source)
        sum += sources[source] * splat(matrix[output][source]);
      pass.outputs[output][bin] = sum;
    }
  }
}

void add_dominant(const Pass& pass, const upmix_feed_s& feed, BinRange bins) {
  const int8_t quarter_turns = pass.instance.quarter_turns[feed.output];
  // A quarter turn multiplies by i, taking re, im to -im, re. A negative one does the same with
  // the gain negated: 3+4i becomes -4+3i for a positive turn and 4-3i for a negative one.
  const float gain = quarter_turns < 0 ? -pass.gain : pass.gain;
  const pair_gains_s gains = {feed.gains.left * gain, feed.gains.right * gain};
  const pair_bin_s* pair = pass.pair;
  Complex4* output = pass.outputs[feed.output];
  for (uint32_t bin = bins.first; bin < bins.end; ++bin) {
    const Complex4 sound = pair_mix(pair[bin], gains);
    output[bin] += quarter_turns == 0 ? sound : Complex4{-sound.im, sound.re};
  }
}

template <typename Operation>
void for_each_band(const Bands& bands, Operation operation) {
  uint32_t band = bands.first_band, first = 0;
  // The exchange hands out the old start and leaves this band's end as the next one: ends of 4 and
  // 10 give 0 to 4, then 4 to 10.
  for (const uint32_t end : bands.ends) operation(band++, BinRange{std::exchange(first, end), end});
}

template <uint32_t Sources>
void surround_decoder_instance_apply(const Pass& pass, const PerBand<band_steering_s>& steering,
                                     const Bands& bands) {
  if constexpr (Sources > kUndelayedSources) {
    // In a loop of its own: a read that straddles a write just made would stall.
    for_each_band(bands, [&](uint32_t band, BinRange bins) {
      for (uint32_t bin = bins.first; bin < bins.end; ++bin)
        pass.decorrelator.write(pass.first_bin + bin, ambience_of(pass.pair[bin], steering[band]));
    });
  }
  for_each_band(bands, [&](uint32_t band, BinRange bins) {
    spread_ambience<Sources>(pass, steering[band], bins);
    for (uint32_t feed = 0; feed < steering[band].feed_count; ++feed)
      add_dominant(pass, steering[band].feeds[feed], bins);
  });
}

// One call of the decoder.
class BlockDecoder {
 public:
  BlockDecoder(surround_decoder_s& decoder, const upmix_config_s& config, const Work& work)
      : decoder_(decoder), config_(config), work_(work) {}

  // Has to finish for all routes before render writes, since one instance's output may be a
  // channel that a later one decodes. Each call overwrites the same pair buffers, so main must be
  // rendered before upper is read.
  void read_pairs(const mivo_vr_band_buffer_s& buffer) const {
    for (uint32_t i = 0; i < config_.route_count; ++i) {
      const upmix_route_s& route = config_.routes[i];
      read_channel(buffer, route.channels[route.left_source], work_.pairs[i], &pair_bin_s::left);
      read_channel(buffer, route.channels[route.right_source], work_.pairs[i], &pair_bin_s::right);
    }
  }

  void steer(const Bands& bands, const upmix_smoothing_s& smoothing, bool redistribute_centre) const {
    for (uint32_t i = 0; i < config_.route_count; ++i) {
      const upmix_instance_s& instance = *config_.routes[i].instance;
      PerBand<band_statistics_s>& statistics = decoder_.instances[i].statistics;
      for_each_band(bands, [&](uint32_t band, BinRange bins) {
        band_statistics_update(statistics[band], {work_.pairs[i] + bins.first, work_.pairs[i] + bins.end},
                               smoothing.attack[band], smoothing.slow_decay);
      });
      for (uint32_t band = 0; band < kMaxBands; ++band)
        band_steer(work_.steering[i][band], statistics[band], instance, ambience(instance));
      // Waits until all bands are steered, because it moves sound between the feeds of finished
      // bands.
      if (redistribute_centre && instance.has_centre) centre_bass_redistribute(work_.steering[i], instance);
    }
  }

  // Each channel becomes the sum of what the instances send it and, unless one decodes it, of itself.
  void render(mivo_vr_band_buffer_s& buffer, const Bands& bands) const {
    // A bit is set while its channel holds sound to keep. Decoded channels start out clear, as
    // their input is already in scratch: of six channels with 0 and 1 decoded, 111100 remains.
    uint32_t sounding = (channel_bit(buffer.channels) - 1) & ~decoded_channels();
    // The instances' outputs already carry the gain, so kept channels are scaled before anything
    // is added to them; later, the gain would apply twice.
    for (uint32_t channel = 0; config_.gain != 1 && channel < buffer.channels; ++channel) {
      if (sounding & channel_bit(channel)) channel_scale(buffer, channel, config_.gain);
    }

    for (uint32_t i = 0; i < config_.route_count; ++i) {
      const upmix_route_s& route = config_.routes[i];
      run_instance(i, bands);
      for (uint32_t output = 0; output < route.instance->outputs; ++output) {
        const uint32_t channel = route.channels[output];
        // The first instance to reach a clear channel replaces its contents, and later ones add.
        // If the bit were not set afterwards, two instances sharing an output would leave only the
        // last one's sound.
        const auto write = sounding & channel_bit(channel) ? write_channel<true> : write_channel<false>;
        write(buffer, channel, work_.outputs[output]);
        sounding |= channel_bit(channel);
      }
    }

    // Channels still clear here hold a decoded input or were never written, so they are zeroed up
    // to the new count.
    buffer.channels = config_.output_channels;
    for (uint32_t channel = 0; channel < buffer.channels; ++channel) {
      if (!(sounding & channel_bit(channel))) channel_zero(buffer, channel);
    }
  }

 private:
  const ambience_mode_s& ambience(const upmix_instance_s& instance) const {
    return decoder_.full_mode ? instance.ambience->full : instance.ambience->reduced;
  }

  uint32_t decoded_channels() const {
    uint32_t mask = 0;
    for (const upmix_route_s& route : std::span(config_.routes).first(config_.route_count))
      mask |=
          channel_bit(route.channels[route.left_source]) | channel_bit(route.channels[route.right_source]);
    return mask;
  }

  void run_instance(uint32_t i, const Bands& bands) const {
    const upmix_instance_s& instance = *config_.routes[i].instance;
    const Pass pass = {instance,       ambience(instance), decoder_.instances[i].decorrelator,
                       work_.pairs[i], work_.outputs,      bands.first_bin,
                       config_.gain};
    // Turns the mode's source count into a template argument. Any count but 2 and 4 runs as
    // kMaxAmbienceSources.
    switch (pass.ambience.sources) {
      case 2: return surround_decoder_instance_apply<2>(pass, work_.steering[i], bands);
      case 4: return surround_decoder_instance_apply<4>(pass, work_.steering[i], bands);
      default: return surround_decoder_instance_apply<kMaxAmbienceSources>(pass, work_.steering[i], bands);
    }
  }

  surround_decoder_s& decoder_;
  const upmix_config_s& config_;
  Work work_;
};

}  // namespace

size_t surround_decoder_size() { return placed_size<surround_decoder_s>(); }
// Measures with the function that process carves with, so the two agree as long as `upper_bins` is
// the count that process will meet.
size_t surround_decoder_scratch_size(uint32_t upper_bins) { return carved_size(carve_work, upper_bins); }

surround_decoder_s* surround_decoder_init(void* memory) { return place<surround_decoder_s>(memory); }

// Leaves full_mode alone, so process can store the new mode first and then reset.
void surround_decoder_reset(surround_decoder_s* decoder) {
  for (surround_decoder_instance_s& instance : decoder->instances) {
    instance.statistics = {};
    instance.decorrelator.clear();
  }
}

void surround_decoder_process(surround_decoder_s* decoder, mivo_vr_band_buffer_s* main,
                              mivo_vr_band_buffer_s* upper, const upmix_config_s* config,
                              const uint32_t* band_ends, const upmix_smoothing_s* smoothing,
                              surround_decoder_options_s options, void* scratch) {
  // The exchange stores the new mode and returns the old one, so the reset comes once per change,
  // before any statistics are updated.
  if (std::exchange(decoder->full_mode, options.full_mode) != options.full_mode)
    surround_decoder_reset(decoder);

  Carver carver(scratch);
  const BlockDecoder block(*decoder, *config, carve_work(carver, upper ? upper->bins : 0));
  const Bands bands = {0, {band_ends, kMaxBands}, 0};
  block.read_pairs(*main);
  block.steer(bands, *smoothing, options.redistribute_centre);
  block.render(*main, bands);
  if (upper) {
    // The bins above the last band follow it.
    block.read_pairs(*upper);
    // A single band over the whole buffer, steered as kMaxBands - 1; kBins places it after the
    // main buffer in the decorrelator.
    block.render(*upper, {kMaxBands - 1, {&upper->bins, 1}, kBins});
  }

  // Waits for both buffers, because they use different bins of the same decorrelator block.
  for (uint32_t i = 0; options.full_mode && i < config->route_count; ++i)
    decoder->instances[i].decorrelator.next_block();
}

}  // namespace mivo
