// SSE variants of the two mono mix routines: groups of four singles, then the rest one by one.
#include <xmmintrin.h>

#include "sound/Mixer.h"

// The 32-bit build targets processors without SSE; these two run only where start-up found it.
__attribute__((target("sse"))) void MixMonoSse(const float* Src, float* Dst, int32_t Count, float Gain) {
  if (Count <= 0) return;
  const __m128 gain = _mm_set1_ps(Gain);
  for (int32_t groups = Count >> 2; groups != 0; --groups, Src += 4, Dst += 4)
    _mm_storeu_ps(Dst, _mm_add_ps(_mm_loadu_ps(Dst), _mm_mul_ps(_mm_loadu_ps(Src), gain)));
  for (int32_t rest = Count & 3; rest != 0; --rest, ++Src, ++Dst)
    _mm_store_ss(Dst, _mm_add_ss(_mm_load_ss(Dst), _mm_mul_ss(_mm_load_ss(Src), gain)));
}

__attribute__((target("sse"))) void ScaleMonoSse(const float* Src, float* Dst, int32_t Count, float Gain) {
  if (Count <= 0) return;
  const __m128 gain = _mm_set1_ps(Gain);
  for (int32_t groups = Count >> 2; groups != 0; --groups, Src += 4, Dst += 4)
    _mm_storeu_ps(Dst, _mm_mul_ps(_mm_loadu_ps(Src), gain));
  for (int32_t rest = Count & 3; rest != 0; --rest, ++Src, ++Dst)
    _mm_store_ss(Dst, _mm_mul_ss(_mm_load_ss(Src), gain));
}
