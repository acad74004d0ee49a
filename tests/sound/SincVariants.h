// The sinc resampler's variants this processor runs: the scalar loop, then each vector variant.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EmulatedCpu.h"
#include "base/CpuFeatures.h"
#include "sound/SincLanes.h"

struct TSincVariant {
  const char* Name;
  TSincLanes Lanes;
};

// The variants a comparison test runs. It prints them and those this processor lacks, and keeps
// both as properties of the test, so that a run that compared the scalar loop alone says so. An
// emulated run fails here when its processor lacks a variant it must have.
inline std::vector<TSincVariant> SincVariantsOfThisProcessor() {
  const TCpuFeatures& cpu = CpuFeatures();
  if (const auto emulated = EmulatedCpu()) {
    EXPECT_EQ(cpu.SSE2, emulated->SSE2) << emulated->Name;
    EXPECT_EQ(cpu.AVX2, emulated->AVX2) << emulated->Name;
  }
  const struct {
    bool Present;
    TSincVariant Variant;
  } vectorVariants[] = {
      {cpu.SSE2, {"SSE2", kSse2SincLanes}},
      {cpu.AVX2, {"AVX2", kAvx2SincLanes}},
      {cpu.AVX512F, {"AVX-512", kAvx512SincLanes}},
  };
  std::vector<TSincVariant> variants = {{"scalar loop", kScalarSincLanes}};
  std::string compared = "scalar loop", lacking;
  for (const auto& v : vectorVariants) {
    if (v.Present) {
      variants.push_back(v.Variant);
      compared += std::string(", ") + v.Variant.Name;
    } else {
      lacking += std::string(lacking.empty() ? "" : ", ") + v.Variant.Name;
    }
  }
  if (lacking.empty()) lacking = "none";
  std::printf("sinc variants compared: %s; this processor lacks: %s\n", compared.c_str(), lacking.c_str());
  testing::Test::RecordProperty("sinc_variants_compared", compared);
  testing::Test::RecordProperty("sinc_variants_lacking", lacking);
  return variants;
}
