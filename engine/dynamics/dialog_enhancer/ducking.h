// Lowers the other channel groups where they would cover the dialog in the first.
#pragma once

#include <array>
#include <cstdint>

#include "engine/dynamics/dialog_enhancer/boost.h"
#include "engine/dynamics/dialog_enhancer/tables.h"

namespace mivo {

// Its levels and gains are a quarter of level130.
struct dialog_ducking_s {
  static constexpr float kStartLevel = level_from_db(-60) / 4;

  struct Group {
    BandRow background = filled_row(kStartLevel);  // the level in the dialog's gaps
    BandRow wanted{};
    PerBand<int32_t> steps{};  // 0 or below: the gain that is given, on its way to the wanted one
  };

  float amount = 0;  // 0..1

  BandRow dialog = filled_row(kStartLevel);  // with its boost
  float speech = 0;
  float speech_lead = 0;  // 0..1: how much more the first group sounds like speech than the second
  std::array<Group, kMaxChannelGroups - 1> others;

  float second_group_share = 0;
};

inline void dialog_enhancer_ducking_set(dialog_ducking_s& ducking, float amount) { ducking.amount = amount; }

// Follows the dialog of the first group. Once per block, before the other groups' gains are computed.
void dialog_enhancer_ducking_listen(dialog_ducking_s& ducking, const dialog_ducking_table_s& table,
                                    const BandRow& dialog_levels, const BandRow& boost, float first_speech,
                                    float second_speech);

// The level130 gains of `group`, 1 or 2, whose tracked levels are `levels`.
BandRow dialog_enhancer_ducking_compute(dialog_ducking_s& ducking, const dialog_enhancer_tables_s& tables,
                                        const dialog_evidence_s& dialog, uint32_t group,
                                        const BandRow& levels);

// The second group's gains. It is ducked, unless the first is silent and so it must carry the dialog itself.
BandRow dialog_enhancer_duck_blend(dialog_ducking_s& ducking, const dialog_ducking_table_s& table,
                                   float first_power, float second_power, const BandRow& boost,
                                   const BandRow& duck);

}  // namespace mivo
