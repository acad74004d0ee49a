// The sinc tap loop in AVX-512: eight frames a vector, two vectors interleaved.
// gcc 12 warns of the deliberately undefined vectors inside its own AVX-512 conversions.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstddef>

#define SINC_LANE_TARGET "avx512f"
#include "sound/SincLaneKernel.h"

namespace {

#define AVX512_INLINE __attribute__((target("avx512f"), always_inline)) static inline

// Eight lanes: doubles in 512-bit vectors, floats and frames in 256-bit ones.
struct TAvx512Traits {
  using D = __m512d;
  using F = __m256;
  static constexpr int kLanes = 8;

  AVX512_INLINE D Load(const double* p) { return _mm512_loadu_pd(p); }
  AVX512_INLINE F LoadF(const float* p) { return _mm256_loadu_ps(p); }
  AVX512_INLINE D Zero() { return _mm512_setzero_pd(); }
  AVX512_INLINE D Set(double x) { return _mm512_set1_pd(x); }
  AVX512_INLINE F SetF(float x) { return _mm256_set1_ps(x); }
  AVX512_INLINE D Mul(D a, D b) { return _mm512_mul_pd(a, b); }
  AVX512_INLINE D Add(D a, D b) { return _mm512_add_pd(a, b); }
  AVX512_INLINE D Sub(D a, D b) { return _mm512_sub_pd(a, b); }
  AVX512_INLINE D Div(D a, D b) { return _mm512_div_pd(a, b); }
  AVX512_INLINE F AddF(F a, F b) { return _mm256_add_ps(a, b); }
  AVX512_INLINE D ToDouble(F a) { return _mm512_cvtps_pd(a); }
  AVX512_INLINE D RoundSingle(D a) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(a)); }

  // Rounds the sums to single, scales them by 1/32768 in single precision, stores L, R pairs.
  AVX512_INLINE void StoreFrames(float* dest, D sumL, D sumR) {
    const __m256 scale = _mm256_set1_ps(1.0f / 32768);
    const __m256 l = _mm256_mul_ps(_mm512_cvtpd_ps(sumL), scale);
    const __m256 r = _mm256_mul_ps(_mm512_cvtpd_ps(sumR), scale);
    const __m256 low = _mm256_unpacklo_ps(l, r);   // frames 0, 1 | 4, 5
    const __m256 high = _mm256_unpackhi_ps(l, r);  // frames 2, 3 | 6, 7
    _mm256_storeu_ps(dest, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(dest + 8, _mm256_permute2f128_ps(low, high, 0x31));
  }

  // Splits eight stereo frames (left in the low half of each 32-bit word) into doubles.
  AVX512_INLINE void Split(__m256i frames, D& left, D& right) {
    left = _mm512_cvtepi32_pd(_mm256_srai_epi32(_mm256_slli_epi32(frames, 16), 16));
    right = _mm512_cvtepi32_pd(_mm256_srai_epi32(frames, 16));
  }

  AVX512_INLINE __m256i Positions(const TSincLaneJob& job, int lane) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.Position + lane));
  }
};

// Frames of each lane fetched with a gather: any distance between the lanes.
struct TAvx512GatherTraits : TAvx512Traits {
  struct Index {
    const int16_t* Data;
    __m256i Frame;  // frame index of each lane
  };
  AVX512_INLINE Index LeftIndex(const TSincLaneJob& job, int lane) { return {job.Data, Positions(job, lane)}; }
  AVX512_INLINE Index RightIndex(const TSincLaneJob& job, int lane) {
    Index index = LeftIndex(job, lane);
    MoveIndex(index, 1);
    return index;
  }
  AVX512_INLINE void MoveIndex(Index& index, int32_t frames) {
    index.Frame = _mm256_add_epi32(index.Frame, _mm256_set1_epi32(frames));
  }
  AVX512_INLINE void Samples(const Index& index, D& left, D& right) {
    Split(_mm256_i32gather_epi32(reinterpret_cast<const int*>(index.Data), index.Frame, 4), left, right);
  }
};

// Frames of each lane picked from sixteen neighbouring frames, when the eight lanes' positions
// lie within 15 frames: one load and one permutation instead of a gather.
struct TAvx512WindowTraits : TAvx512Traits {
  struct Index {
    const int16_t* Window;  // first of the sixteen frames
    __m512i Pick;           // which of them each lane takes
  };
  // Left taps move down from the first lane's frame; right taps move up and the window ends at
  // the last lane's frame, so no window reaches beyond the frames the lanes read.
  AVX512_INLINE Index LeftIndex(const TSincLaneJob& job, int lane) {
    const __m256i pick = _mm256_sub_epi32(Positions(job, lane), _mm256_set1_epi32(job.Position[lane]));
    return {job.Data + 2 * ptrdiff_t(job.Position[lane]), _mm512_castsi256_si512(pick)};
  }
  AVX512_INLINE Index RightIndex(const TSincLaneJob& job, int lane) {
    const int32_t windowStart = job.Position[lane + 7] + 1 - 15;
    const __m256i pick = _mm256_sub_epi32(Positions(job, lane), _mm256_set1_epi32(windowStart - 1));
    return {job.Data + 2 * ptrdiff_t(windowStart), _mm512_castsi256_si512(pick)};
  }
  AVX512_INLINE void MoveIndex(Index& index, int32_t frames) { index.Window += 2 * frames; }
  AVX512_INLINE void Samples(const Index& index, D& left, D& right) {
    const __m512i window = _mm512_loadu_si512(index.Window);
    Split(_mm512_castsi512_si256(_mm512_permutexvar_epi32(index.Pick, window)), left, right);
  }
};

// Whether each group of eight lanes lies within a window of sixteen frames.
bool LanesFitWindows(const TSincLaneJob& job) {
  if (job.Points < 16) return false;  // the windows reach 15 frames beyond the outermost taps
  for (int lane = 0; lane < 16; lane += 8) {
    if (int64_t(job.Position[lane + 7]) - job.Position[lane] > 15) return false;
    for (int next = lane + 1; next < lane + 8; ++next)
      if (job.Position[next] < job.Position[next - 1]) return false;  // only with a negative step
  }
  return true;
}

}  // namespace

// Runs only where start-up found AVX-512 and a system that saves its registers.
__attribute__((target("avx512f"))) void SincLanesAvx512(const TSincLaneJob& Job, float* Dest) {
  if (LanesFitWindows(Job)) {
    SincLaneKernel<TAvx512WindowTraits, 2>(Job, Dest);
  } else {
    SincLaneKernel<TAvx512GatherTraits, 2>(Job, Dest);
  }
}
