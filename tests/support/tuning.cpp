/*
 * Reads tuning resources from text, loads them through the engine's configurator and puts the
 * resulting pointers into init infos. Loading records the engine's result codes without throwing;
 * the cached path behind the headphone and speaker functions throws on a refusal. The infos only
 * borrow their pointers from tunings held in a static map.
 */
#include "tests/support/tuning.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include "apo/portable/tuning_text.h"
#include "tests/support/engine_rig.h"

namespace test {
namespace {

const Tuning& committed_tuning(const std::string& name) {
  static std::map<std::string, Tuning> loaded;
  // try_emplace builds the Tuning in place, as it cannot be copied. Map nodes do not move, so
  // references returned earlier stay valid when another tuning is added.
  if (!loaded.contains(name)) loaded.try_emplace(name, tuning_payload(name));
  if (loaded.at(name).result != 0) throw std::runtime_error("the engine refuses the tuning " + name);
  return loaded.at(name);
}

mivo_vr_init_info_s tuned_info(const Tuning& tuning, uint32_t rate, uint32_t path_mode) {
  mivo_vr_init_info_s info = plain_info(rate, path_mode);
  info.delay_bank_tuning = tuning.room;
  info.source_renderer_tuning = tuning.head;
  return info;
}

}  // namespace

Payload tuning_payload(const std::string& name) {
  std::string text;
  std::vector<uint8_t> slots(TuningPieces::kSlots * TuningPieces::kSlotBytes);
  TuningPieces pieces(slots.data());
  const bool is_missing =
      ReadFileToString(source_path("apo/resources/tuning_" + name + ".txt").string(), &text);
  // Exactly one piece is accepted.
  if (is_missing || !ParseTuningText(text, pieces) || pieces.count != 1)
    throw std::runtime_error("cannot read the tuning " + name);
  // Sizes are in bytes and a Payload holds 16-bit words. The copy is needed because `slots` dies
  // with this function.
  Payload payload(pieces.sizes[0] / 2);
  std::memcpy(payload.data(), pieces.pieces[0], 2 * payload.size());
  return payload;
}

Tuning::Tuning(const std::vector<Payload>& pieces) {
  std::vector<const void*> starts;
  std::vector<uint64_t> sizes;
  for (const Payload& piece : pieces) {
    starts.push_back(piece.data());
    sizes.push_back(2 * piece.size());
  }
  const auto count = static_cast<uint32_t>(pieces.size());
  // The query must come first: it writes `bytes`, which sizes the block that the load then fills.
  query_result = mivo_tuning_configurator_query_memory(starts.data(), sizes.data(), count, &bytes);
  memory = DirtyBlock(bytes);
  result = mivo_tuning_configurator_load(starts.data(), sizes.data(), count, &head, &room, memory.get(),
                                         &version, &second_version);
}

const Tuning& headphone_tuning() { return committed_tuning("headphones"); }

const Tuning& speaker_tuning(uint32_t rate) {
  // Multiples such as 88200 share the 44100 tuning; 96000 falls through to the 48000 one.
  return committed_tuning(rate == 32000       ? "speakers_32000"
                          : rate % 44100 == 0 ? "speakers_44100"
                                              : "speakers_48000");
}

mivo_vr_init_info_s headphone_info(uint32_t rate, uint32_t path_mode) {
  return tuned_info(headphone_tuning(), rate, path_mode);
}

mivo_vr_init_info_s speaker_info(uint32_t rate, uint32_t path_mode) {
  return tuned_info(speaker_tuning(rate), rate, path_mode);
}

}  // namespace test
