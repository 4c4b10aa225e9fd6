// The source renderer's work on the signals.
#include <algorithm>

#include "engine/core/base/memory.h"
#include "engine/spatial/binaural/source_renderer_state.h"

namespace mivo {
namespace {

// Room sends are stored at 1/32 of their level, so whatever reads them has to allow for it.
constexpr float kSendHeadroom = 0x1p-5f;

// The sums for one slot. They live in the caller's scratch memory and are used again for the next
// slot.
struct BlockScratch {
  EarMix mix;
  std::array<RoomGroup, kBinGroups> sends;
};

// Without an upper buffer this is 0, so the loops over upper groups do nothing.
uint32_t upper_groups(const SlotView& view) { return view.upper ? bin_groups(view.upper->bins) : 0; }

// The length of `sends` decides how many groups are worked on. An empty span, as passed when the
// room is gated, makes this a no-op.
void add_sends(const float* signal, const SourceGains& gains, std::span<RoomGroup> sends) {
  const std::array levels = {splat(gains.sends[0]), splat(gains.sends[1]), splat(gains.sends[2]),
                             splat(gains.sends[3])};
  for (uint32_t group = 0; group < sends.size(); ++group) {
    const Complex4 x = load_complex4(signal, group * kLanes);
    for (uint32_t send = 0; send < kRoomChannels; ++send) sends[group][send] += x * levels[send];
  }
}

// Adds to what earlier sources left in `mix`. The filters are complex because the far ear's carry
// its delay as a phase turn in each bin.
void add_direct(const float* signal, const SourceGains& gains, EarMix& mix) {
  for (uint32_t group = 0; group < kBinGroups; ++group) {
    const Complex4 x = load_complex4(signal, group * kLanes);
    for (uint32_t ear = 0; ear < kEars; ++ear) mix.main[ear][group] += x * gains.filters[ear][group];
  }
}

// The upper bins have no filter of their own. One complex gain per ear serves them all.
void add_upper(const float* signal, uint32_t groups, const SourceGains& gains, EarMix& mix) {
  for (uint32_t ear = 0; ear < kEars; ++ear) {
    const Complex4 gain = {splat(gains.upper[ear].re), splat(gains.upper[ear].im)};
    for (uint32_t group = 0; group < groups; ++group)
      mix.upper[ear][group] += load_complex4(signal, group * kLanes) * gain;
  }
}

// The LFE goes equally to both ears and touches just the lowest kSplitBins bins of the main mix,
// never the upper one. Its weights are real, so the phase stays as it was.
void add_lfe(const float* signal, const SourceRate& rate, float gain, EarMix& mix) {
  for (uint32_t bin = 0; bin < kSplitBins; bin += kLanes) {
    const Complex4 bass = load_complex4(signal, bin) * (load4(&rate.lfe_curve[bin]) * gain);
    for (SplitSlot& ear : mix.main) ear[bin / kLanes] += bass;
  }
}

void store_groups(float* slot, std::span<const Complex4> groups) {
  for (uint32_t group = 0; group < groups.size(); ++group)
    store_complex4(slot, group * kLanes, groups[group]);
}

void store_sends(const mivo_vr_band_buffer_s& buffer, uint32_t slot, std::span<const RoomGroup> sends) {
  // A buffer too narrow for all the sends gets the first one, whose level does not depend on the
  // source's direction.
  const uint32_t count = buffer.channels >= kRoomChannels ? kRoomChannels : 1;
  for (uint32_t send = 0; send < count; ++send) {
    for (uint32_t group = 0; group < sends.size(); ++group)
      store_complex4(buffer.data[send][slot], group * kLanes, sends[group][send] * splat(kSendHeadroom));
  }
}

}  // namespace

// The scratch holds one slot's work, so neither argument changes its size.
size_t source_renderer_scratch_size(uint32_t, uint32_t) { return placed_size<BlockScratch>(); }

// Expects gains brought up to date by source_renderer_update_gains. `mix` is cleared here but
// `sends` is added to, so the caller has to clear the sends before each slot.
void source_renderer_render_slot(const source_renderer_s* renderer, const source_renderer_tuning_s* tuning,
                                 const SlotView& input, std::span<RoomGroup> sends, EarMix& mix) {
  mix.main = {};
  // Clears just the groups in use. What lies beyond them may be left from an earlier slot.
  for (auto& ear : mix.upper) std::fill_n(ear.begin(), upper_groups(input), Complex4{});

  for (uint32_t channel = 0; channel < renderer->count; ++channel) {
    const Source& source = renderer->storage[channel];
    const float* signal = input.main->data[channel][input.slot];
    // An LFE source skips the room, the head filters and the upper bins.
    if (source.element.lfe) {
      add_lfe(signal, *renderer->rate, source.lfe_gain, mix);
      continue;
    }
    if (renderer->sends_to_room(source, *tuning)) add_sends(signal, source.gains, sends);
    add_direct(signal, source.gains, mix);
    // Bass extraction widens only the main buffer.
    if (input.upper && channel < input.upper->channels)
      add_upper(input.upper->data[channel][input.slot], upper_groups(input), source.gains, mix);
  }
}

// The upper groups stored are counted from the output buffer, while those mixed were counted from
// the input, so the two buffers need the same number of bins.
void ear_mix_store(const EarMix& mix, const SlotView& output) {
  for (uint32_t ear = 0; ear < kEars; ++ear) {
    store_groups(output.main->data[ear][output.slot], mix.main[ear]);
    if (output.upper)
      store_groups(output.upper->data[ear][output.slot], {mix.upper[ear].data(), upper_groups(output)});
  }
}

void source_renderer_render(source_renderer_s* renderer, const source_renderer_tuning_s* tuning,
                            const mivo_vr_band_buffer_s* input, const mivo_vr_band_buffer_s* upper_input,
                            const mivo_vr_band_buffer_s* sends, const mivo_vr_band_buffer_s* output,
                            const mivo_vr_band_buffer_s* upper_output, uint32_t count,
                            const render_element_s* elements, void* scratch, float lfe_gain) {
  // If the input has fewer channels than asked for, no source is rendered: a count of 8 with 6
  // channels becomes 0, and the output slots are filled with silence.
  source_renderer_begin_block(renderer, tuning, count <= input->channels ? count : 0);
  // No rotation is passed, so the one that the renderer already holds stays in force.
  source_renderer_update_gains(renderer, tuning, {elements, nullptr, lfe_gain});

  auto& work = scratch_as<BlockScratch>(scratch);
  for (uint32_t slot = 0; slot < input->slots; ++slot) {
    work.sends = {};
    // Asked once per slot because the gate counts idle slots as it goes.
    const size_t send_groups = source_renderer_delay_gate(renderer, tuning, true) ? kBinGroups : 0;
    source_renderer_render_slot(renderer, tuning, {input, upper_input, slot},
                                {work.sends.data(), send_groups}, work.mix);
    // Stored even when the gate is shut, so that the room then gets zeros and not old data.
    store_sends(*sends, slot, work.sends);
    ear_mix_store(work.mix, {output, upper_output, slot});
  }
}

}  // namespace mivo
