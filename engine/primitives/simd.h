// Four floats at a time, on NEON and on SSE with FMA3. No other file names a vector instruction.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__x86_64__) && defined(__FMA__)
#include <immintrin.h>
#else
#error "The engine needs ARM64, or x86-64 with FMA3."
#endif

namespace mivo {

// The arithmetic and comparison operators, v[lane] and `mask ? a : b` all work lane by lane, and a
// scalar operand stands for four copies of itself.
using f32x4 = float __attribute__((vector_size(16)));
using i32x4 = int32_t __attribute__((vector_size(16)));
using f64x2 = double __attribute__((vector_size(16)));

inline constexpr uint32_t kLanes = 4;

inline f32x4 splat(float x) { return f32x4{x, x, x, x}; }

// Loads and stores take any address.
inline f32x4 load4(const float* p) {
  f32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(float* p, f32x4 v) { std::memcpy(p, &v, sizeof v); }

// Lanes 0..3 name those of a, 4..7 those of b.
template <int A, int B, int C, int D>
inline f32x4 shuffle(f32x4 a, f32x4 b) {
  return __builtin_shufflevector(a, b, A, B, C, D);
}

// For a vector that is used twice. On x86 the compiler would fold a load into each use, and a loop can
// end up waiting for the load ports.
inline f32x4 load4_once(const float* p) {
  f32x4 v = load4(p);
#if defined(__x86_64__)
  __asm__("" : "+x"(v));
#endif
  return v;
}

inline i32x4 truncate4(f32x4 v) { return __builtin_convertvector(v, i32x4); }
inline f32x4 to_float4(i32x4 v) { return __builtin_convertvector(v, f32x4); }
inline i32x4 bits_of(f32x4 v) { return reinterpret_cast<i32x4>(v); }
inline f32x4 from_bits(i32x4 v) { return reinterpret_cast<f32x4>(v); }
inline f32x4 abs4(f32x4 v) { return from_bits(bits_of(v) & INT32_MAX); }

// fma4 is a * b + c with one rounding. min4 and max4 are for numbers; the _nan forms give NaN when
// either operand is one, and order -0 below +0. load2_wide reads two floats as doubles.
#if defined(__aarch64__)
inline f32x4 fma4(f32x4 a, f32x4 b, f32x4 c) { return vfmaq_f32(c, a, b); }
inline f32x4 min4(f32x4 a, f32x4 b) { return vminq_f32(a, b); }
inline f32x4 max4(f32x4 a, f32x4 b) { return vmaxq_f32(a, b); }
inline f32x4 min4_nan(f32x4 a, f32x4 b) { return vminq_f32(a, b); }
inline f32x4 max4_nan(f32x4 a, f32x4 b) { return vmaxq_f32(a, b); }
inline f32x4 sqrt4(f32x4 v) { return vsqrtq_f32(v); }
inline f32x4 floor4(f32x4 v) { return vrndmq_f32(v); }
inline f64x2 load2_wide(const float* p) { return vcvt_f64_f32(vld1_f32(p)); }
#else
inline f32x4 fma4(f32x4 a, f32x4 b, f32x4 c) { return _mm_fmadd_ps(a, b, c); }
inline f32x4 min4(f32x4 a, f32x4 b) { return _mm_min_ps(a, b); }
inline f32x4 max4(f32x4 a, f32x4 b) { return _mm_max_ps(a, b); }
inline f32x4 min4_nan(f32x4 a, f32x4 b) { return _mm_or_ps(min4(a, b), min4(b, a)); }
inline f32x4 max4_nan(f32x4 a, f32x4 b) { return -min4_nan(-a, -b); }
inline f32x4 sqrt4(f32x4 v) { return _mm_sqrt_ps(v); }
inline f32x4 floor4(f32x4 v) { return _mm_floor_ps(v); }
inline f64x2 load2_wide(const float* p) { return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadu_si64(p))); }
#endif

// Lanes 0 and 1, and lanes 2 and 3, as doubles.
inline f64x2 wide_low(f32x4 v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), f64x2); }
inline f64x2 wide_high(f32x4 v) {
  return __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), f64x2);
}

inline f32x4 clamp4(f32x4 v, float low, float high) { return min4(max4(v, splat(low)), splat(high)); }
inline f32x4 reverse4(f32x4 v) { return shuffle<3, 2, 1, 0>(v, v); }
inline float lane_sum(f32x4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

inline void transpose4(f32x4& a, f32x4& b, f32x4& c, f32x4& d) {
  const f32x4 ab_low = shuffle<0, 4, 1, 5>(a, b), ab_high = shuffle<2, 6, 3, 7>(a, b);
  const f32x4 cd_low = shuffle<0, 4, 1, 5>(c, d), cd_high = shuffle<2, 6, 3, 7>(c, d);
  a = shuffle<0, 1, 4, 5>(ab_low, cd_low);
  b = shuffle<2, 3, 6, 7>(ab_low, cd_low);
  c = shuffle<0, 1, 4, 5>(ab_high, cd_high);
  d = shuffle<2, 3, 6, 7>(ab_high, cd_high);
}

// The processor's floating-point control word, and the one the engine runs under: denormals flushed
// to zero, rounding to nearest, no traps.
#if defined(__aarch64__)
using FloatControl = uint64_t;
inline constexpr FloatControl kEngineFloatControl = 1u << 24;
inline FloatControl float_control_get() {
  FloatControl word;
  __asm__ volatile("mrs %0, fpcr" : "=r"(word)::"memory");
  return word;
}
inline void float_control_set(FloatControl word) { __asm__ volatile("msr fpcr, %0" ::"r"(word) : "memory"); }
#else
using FloatControl = uint32_t;
inline constexpr FloatControl kEngineFloatControl = 0x9FC0;
inline FloatControl float_control_get() {
  FloatControl word;
  __asm__ volatile("stmxcsr %0" : "=m"(word)::"memory");
  return word;
}
inline void float_control_set(FloatControl word) { __asm__ volatile("ldmxcsr %0" ::"m"(word) : "memory"); }
#endif

// Runs a scope under the engine's floating-point mode and gives the caller's back.
class ScopedFloatMode {
 public:
  ScopedFloatMode() : saved_(float_control_get()) { float_control_set(kEngineFloatControl); }
  ~ScopedFloatMode() { float_control_set(saved_); }
  ScopedFloatMode(const ScopedFloatMode&) = delete;
  ScopedFloatMode& operator=(const ScopedFloatMode&) = delete;

 private:
  FloatControl saved_;
};

}  // namespace mivo
