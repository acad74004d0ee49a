// The sinc tap loop in SSE2: two frames a vector, two vectors interleaved.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#define SINC_LANE_TARGET "sse2"
#include "sound/SincLaneKernel.h"

namespace {

#define SSE2_INLINE __attribute__((target("sse2"), always_inline)) static inline

// Two lanes; the float and integer vectors use their low two elements.
struct TSse2Traits {
  using D = __m128d;
  using F = __m128;
  // Where the two lanes read their next frames.
  struct Index {
    const int16_t* Frame0;
    const int16_t* Frame1;
  };
  static constexpr int kLanes = 2;

  SSE2_INLINE D Load(const double* p) { return _mm_loadu_pd(p); }
  SSE2_INLINE F LoadF(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
  SSE2_INLINE Index LeftIndex(const TSincLaneJob& job, int lane) {
    return {job.Data + 2 * ptrdiff_t(job.Position[lane]), job.Data + 2 * ptrdiff_t(job.Position[lane + 1])};
  }
  SSE2_INLINE Index RightIndex(const TSincLaneJob& job, int lane) {
    const Index left = LeftIndex(job, lane);
    return {left.Frame0 + 2, left.Frame1 + 2};
  }
  SSE2_INLINE void MoveIndex(Index& index, int32_t frames) {
    index.Frame0 += 2 * frames;
    index.Frame1 += 2 * frames;
  }
  SSE2_INLINE D Zero() { return _mm_setzero_pd(); }
  SSE2_INLINE D Set(double x) { return _mm_set1_pd(x); }
  SSE2_INLINE F SetF(float x) { return _mm_setr_ps(x, x, 0.0f, 0.0f); }
  SSE2_INLINE D Mul(D a, D b) { return _mm_mul_pd(a, b); }
  SSE2_INLINE D Add(D a, D b) { return _mm_add_pd(a, b); }
  SSE2_INLINE D Sub(D a, D b) { return _mm_sub_pd(a, b); }
  SSE2_INLINE D Div(D a, D b) { return _mm_div_pd(a, b); }
  SSE2_INLINE F AddF(F a, F b) { return _mm_add_ps(a, b); }
  SSE2_INLINE D ToDouble(F a) { return _mm_cvtps_pd(a); }
  SSE2_INLINE D RoundSingle(D a) { return _mm_cvtps_pd(_mm_cvtpd_ps(a)); }

  // The left and right samples of the two lanes' frames.
  SSE2_INLINE void Samples(const Index& index, D& left, D& right) {
    int32_t frame0, frame1;
    std::memcpy(&frame0, index.Frame0, 4);
    std::memcpy(&frame1, index.Frame1, 4);
    const __m128i frames = _mm_unpacklo_epi32(_mm_cvtsi32_si128(frame0), _mm_cvtsi32_si128(frame1));
    left = _mm_cvtepi32_pd(_mm_srai_epi32(_mm_slli_epi32(frames, 16), 16));
    right = _mm_cvtepi32_pd(_mm_srai_epi32(frames, 16));
  }

  // Rounds the sums to single, scales them by 1/32768 in single precision, stores L, R pairs.
  SSE2_INLINE void StoreFrames(float* dest, D sumL, D sumR) {
    const __m128 scale = _mm_set1_ps(1.0f / 32768);
    const __m128 l = _mm_mul_ps(_mm_cvtpd_ps(sumL), scale);
    const __m128 r = _mm_mul_ps(_mm_cvtpd_ps(sumR), scale);
    _mm_storeu_ps(dest, _mm_unpacklo_ps(l, r));
  }
};

}  // namespace

// The 32-bit build targets processors without SSE; this runs only where start-up found SSE2.
__attribute__((target("sse2"))) void SincLanesSse2(const TSincLaneJob& Job, float* Dest) {
  SincLaneKernel<TSse2Traits, 2>(Job, Dest);
}
