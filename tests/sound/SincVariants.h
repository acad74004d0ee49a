// The sinc resampler's variants this processor runs: the scalar loop, then each vector variant.
#pragma once

#include <vector>

#include "base/CpuFeatures.h"
#include "sound/SincLanes.h"

struct TSincVariant {
  const char* Name;
  TSincLanes Lanes;
};

inline std::vector<TSincVariant> SincVariantsOfThisProcessor() {
  const TCpuFeatures& cpu = CpuFeatures();
  std::vector<TSincVariant> variants = {{"scalar loop", kScalarSincLanes}};
  if (cpu.SSE2) variants.push_back({"SSE2", kSse2SincLanes});
  if (cpu.AVX2) variants.push_back({"AVX2", kAvx2SincLanes});
  if (cpu.AVX512F) variants.push_back({"AVX-512", kAvx512SincLanes});
  return variants;
}
