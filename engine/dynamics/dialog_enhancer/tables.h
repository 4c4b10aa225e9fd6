// What the dialog enhancer needs to know of the base rate. A "keep" is the share of a smoothed value that
// survives one block; levels are level130.
#pragma once

#include <array>
#include <cstdint>

#include "engine/dynamics/band_row.h"

namespace mivo {

// Dialog is looked for in the first two channel groups: the centre or the mid signal, and what lies beside
// it.
inline constexpr uint32_t kDialogGroups = 2;

// The share of a step that the level tracker takes, as a parabola over the step's size.
struct dialog_tracking_speed_s {
  float square;
  float linear;
  float base;
};

struct dialog_tracking_table_s {
  dialog_tracking_speed_s fall;
  dialog_tracking_speed_s rise;
};

struct dialog_floor_table_s {
  static constexpr uint32_t kMaxHistory = 50, kMaxDeviations = 4;

  uint32_t history_blocks;  // about 270 ms
  uint32_t deviation_blocks;
  float keep_offset;  // unsteered, the keep is a line over the deviation
  float keep_slope;
  float steered_keep;
  float steered_range;
};

// A band's boost is `slope` times how far its dialog lies above `knee`. Slopes are negative or 0.
struct dialog_boost_rows_s {
  BandRow slope;
  BandRow knee;
};

struct dialog_boost_table_s {
  float gain_keep;
  float release_unit;  // per block
  float masked_step;   // per block, while the background covers the dialog
  float dialog_keep;
  std::array<dialog_boost_rows_s, 17> rows;  // by amount
};

struct dialog_ducking_table_s {
  float step;  // per block, at a quarter of the scale
  float level_keep;
  float duck_keep;
  float blend_step;
  BandRow margins;  // by which the dialog should exceed the rest, at a quarter of the scale
};

struct dialog_enhancer_tables_s {
  static constexpr uint32_t kMaxChangeWindow = 18;

  uint32_t bands;
  dialog_tracking_table_s tracking;
  dialog_floor_table_s floor;
  uint32_t change_window;  // blocks; about 95 ms
  dialog_boost_table_s boost;
  dialog_ducking_table_s ducking;
};

extern const PerBaseRate<dialog_enhancer_tables_s> kDialogEnhancerTables;

}  // namespace mivo
