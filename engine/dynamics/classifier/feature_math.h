// What the feature modules share: the analysis bands, the history of frames, statistics and a logarithm.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <span>

#include "engine/dynamics/classifier/feature_vector.h"
#include "engine/dynamics/classifier/front_end.h"

namespace mivo {

struct AnalysisBands {
  std::array<uint32_t, kAnalysisBands + 1> edges;
  uint32_t bass_bins;  // from bin 1 on

  std::span<const float> of(const classifier_frame_s& frame, uint32_t band) const {
    return std::span(frame.magnitudes).subspan(edges[band], edges[band + 1] - edges[band]);
  }
};

inline constexpr PerBaseRate<AnalysisBands> kAnalysisBandTables = {{
    {{0, 7, 14, 18, 21, 25, 30, 37, 46}, 6},
    {{0, 6, 12, 15, 19, 22, 25, 30, 37}, 4},
    {{0, 5, 10, 15, 19, 21, 24, 29, 35}, 4},
}};

// About ln(x 2^octaves) / 64. Below 2^-31, x counts as 2^-48.
float classifier_log(int32_t octaves, float x);

inline float sum_of(std::span<const float> values) {
  return std::accumulate(values.begin(), values.end(), 0.0f);
}

inline float ratio_or_zero(float numerator, float denominator) {
  return denominator > 0 ? numerator / denominator : 0;
}

// One value per frame of the history, oldest first.
using FrameSeries = std::array<float, kHistoryFrames>;

Moments<float> moments_of(const FrameSeries& series, float scale = 1);

// The last 32 frames' rows; zeros at the start.
template <typename Row>
class FrameHistory {
 public:
  void push(const Row& row) {
    rows_[oldest_] = row;
    oldest_ = (oldest_ + 1) % kHistoryFrames;
  }

  const Row& newest() const { return rows_[(oldest_ + kHistoryFrames - 1) % kHistoryFrames]; }

  // `value` is a function or a member of a row.
  template <typename Value = std::identity>
  FrameSeries series(Value value = {}) const {
    FrameSeries values;
    for (uint32_t frame = 0; frame < kHistoryFrames; ++frame)
      values[frame] = std::invoke(value, rows_[(oldest_ + frame) % kHistoryFrames]);
    return values;
  }

  // The moments of value(row, column) for each of N columns.
  template <size_t N, typename Value>
  Moments<std::array<float, N>> column_moments(Value value, float scale = 1) const {
    Moments<std::array<float, N>> result;
    for (uint32_t column = 0; column < N; ++column) {
      const auto moments = moments_of(series([&](const Row& row) { return value(row, column); }), scale);
      result.mean[column] = moments.mean;
      result.deviation[column] = moments.deviation;
    }
    return result;
  }

  // The same for rows that are plain arrays.
  Moments<Row> column_moments(float scale = 1) const {
    return column_moments<std::tuple_size_v<Row>>([](const Row& row, uint32_t at) { return row[at]; }, scale);
  }

 private:
  std::array<Row, kHistoryFrames> rows_{};
  uint32_t oldest_ = 0;
};

}  // namespace mivo
