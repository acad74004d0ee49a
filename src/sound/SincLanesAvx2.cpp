// The sinc tap loop in AVX2: four frames a vector, two vectors interleaved.
#include <immintrin.h>

#include <cstddef>

#define SINC_LANE_TARGET "avx2"
#include "sound/SincLaneKernel.h"

namespace {

#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) static inline

// Four lanes: doubles in 256-bit vectors, floats in 128-bit ones.
struct TAvx2Traits {
  using D = __m256d;
  using F = __m128;
  static constexpr int kLanes = 4;

  AVX2_INLINE D Load(const double* p) { return _mm256_loadu_pd(p); }
  AVX2_INLINE F LoadF(const float* p) { return _mm_loadu_ps(p); }
  AVX2_INLINE D Zero() { return _mm256_setzero_pd(); }
  AVX2_INLINE D Set(double x) { return _mm256_set1_pd(x); }
  AVX2_INLINE F SetF(float x) { return _mm_set1_ps(x); }
  AVX2_INLINE D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  AVX2_INLINE D Add(D a, D b) { return _mm256_add_pd(a, b); }
  AVX2_INLINE D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  AVX2_INLINE D Div(D a, D b) { return _mm256_div_pd(a, b); }
  AVX2_INLINE F AddF(F a, F b) { return _mm_add_ps(a, b); }
  AVX2_INLINE D ToDouble(F a) { return _mm256_cvtps_pd(a); }
  AVX2_INLINE D RoundSingle(D a) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(a)); }

  // Rounds the sums to single, scales them by 1/32768 in single precision, stores L, R pairs.
  AVX2_INLINE void StoreFrames(float* dest, D sumL, D sumR) {
    const __m128 scale = _mm_set1_ps(1.0f / 32768);
    const __m128 l = _mm_mul_ps(_mm256_cvtpd_ps(sumL), scale);
    const __m128 r = _mm_mul_ps(_mm256_cvtpd_ps(sumR), scale);
    _mm_storeu_ps(dest, _mm_unpacklo_ps(l, r));
    _mm_storeu_ps(dest + 4, _mm_unpackhi_ps(l, r));
  }

  // Splits four stereo frames (left in the low half of each 32-bit word) into doubles.
  AVX2_INLINE void Split(__m128i frames, D& left, D& right) {
    left = _mm256_cvtepi32_pd(_mm_srai_epi32(_mm_slli_epi32(frames, 16), 16));
    right = _mm256_cvtepi32_pd(_mm_srai_epi32(frames, 16));
  }
};

// Frames of each lane fetched with a gather: any distance between the lanes.
struct TAvx2GatherTraits : TAvx2Traits {
  struct Index {
    const int16_t* Data;
    __m128i Frame;  // frame index of each lane
  };
  AVX2_INLINE Index LeftIndex(const TSincLaneJob& job, int lane) {
    return {job.Data, _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.Position + lane))};
  }
  AVX2_INLINE Index RightIndex(const TSincLaneJob& job, int lane) {
    Index index = LeftIndex(job, lane);
    MoveIndex(index, 1);
    return index;
  }
  AVX2_INLINE void MoveIndex(Index& index, int32_t frames) {
    index.Frame = _mm_add_epi32(index.Frame, _mm_set1_epi32(frames));
  }
  AVX2_INLINE void Samples(const Index& index, D& left, D& right) {
    Split(_mm_i32gather_epi32(reinterpret_cast<const int*>(index.Data), index.Frame, 4), left, right);
  }
};

// Frames of each lane picked from eight neighbouring frames, when the four lanes' positions
// lie within 7 frames: one load and one permutation instead of a gather.
struct TAvx2WindowTraits : TAvx2Traits {
  struct Index {
    const int16_t* Window;  // first of the eight frames
    __m256i Pick;           // which of them each lane takes
  };
  // Left taps move down from the first lane's frame; right taps move up and the window ends at
  // the last lane's frame, so no window reaches beyond the frames the lanes read.
  AVX2_INLINE Index LeftIndex(const TSincLaneJob& job, int lane) {
    const __m128i position = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.Position + lane));
    const __m128i pick = _mm_sub_epi32(position, _mm_set1_epi32(job.Position[lane]));
    return {job.Data + 2 * ptrdiff_t(job.Position[lane]), _mm256_castsi128_si256(pick)};
  }
  AVX2_INLINE Index RightIndex(const TSincLaneJob& job, int lane) {
    const int32_t windowStart = job.Position[lane + 3] + 1 - 7;
    const __m128i position = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.Position + lane));
    const __m128i pick = _mm_sub_epi32(_mm_add_epi32(position, _mm_set1_epi32(1)), _mm_set1_epi32(windowStart));
    return {job.Data + 2 * ptrdiff_t(windowStart), _mm256_castsi128_si256(pick)};
  }
  AVX2_INLINE void MoveIndex(Index& index, int32_t frames) { index.Window += 2 * frames; }
  AVX2_INLINE void Samples(const Index& index, D& left, D& right) {
    const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index.Window));
    Split(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(window, index.Pick)), left, right);
  }
};

// Whether each group of four lanes lies within a window of eight frames.
bool LanesFitWindows(const TSincLaneJob& job) {
  if (job.Points < 8) return false;  // the windows reach 7 frames beyond the outermost taps
  for (int lane = 0; lane < 8; lane += 4) {
    if (int64_t(job.Position[lane + 3]) - job.Position[lane] > 7) return false;
    for (int next = lane + 1; next < lane + 4; ++next)
      if (job.Position[next] < job.Position[next - 1]) return false;  // only with a negative step
  }
  return true;
}

}  // namespace

// Runs only where start-up found AVX2 and a system that saves its registers.
__attribute__((target("avx2"))) void SincLanesAvx2(const TSincLaneJob& Job, float* Dest) {
  if (LanesFitWindows(Job)) {
    SincLaneKernel<TAvx2WindowTraits, 2>(Job, Dest);
  } else {
    SincLaneKernel<TAvx2GatherTraits, 2>(Job, Dest);
  }
}
