#include "engine/core/filterbank/qmf.h"
#include "engine/primitives/constant_math.h"
#include "engine/primitives/simd.h"

namespace mivo {
namespace {

// e^(-j pi (n + offset) / 2N): the half band by which the bands lie off the transform's bins.
template <uint32_t Bands>
constexpr QmfTwiddles<Bands> twiddles(double offset) {
  QmfTwiddles<Bands> table{};
  for (uint32_t n = 0; n < Bands; ++n) {
    const double half_turns = -(n + offset) / (2 * Bands);
    const uint32_t at = 2 * n - n % kLanes;
    table[at] = static_cast<float>(constant::cos_pi(half_turns));
    table[at + kLanes] = static_cast<float>(constant::sin_pi(half_turns));
  }
  return table;
}

}  // namespace

alignas(16) constexpr QmfTwiddles<64> qmf_twiddles_symmetric_64 = twiddles<64>(0);
alignas(16) constexpr QmfTwiddles<64> qmf_twiddles_low_delay_64 = twiddles<64>(0.5);
alignas(16) constexpr QmfTwiddles<128> qmf_twiddles_low_delay_128 = twiddles<128>(0.5);
alignas(16) constexpr QmfTwiddles<256> qmf_twiddles_low_delay_256 = twiddles<256>(0.5);

}  // namespace mivo
