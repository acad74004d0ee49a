// The processor of an emulated test run, named by VESK_EXPECT_CPU: "sse" (SSE alone, as qemu's
// pentium3), "3dnow" (SSE, SSE2 and 3DNow!, as qemu's phenom) or "avx2" (SSE, SSE2 and AVX2
// without 3DNow!, as qemu's Haswell). Such runs must find these features and test the routines
// that need them, not skip them. qemu emulates no AVX-512: no emulated run has it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

struct TEmulatedCpu {
  std::string Name;
  bool SSE, SSE2, ThreeDNow, AVX2;
};

// Empty outside an emulated run; an unknown name is an error of the run's set-up.
inline std::optional<TEmulatedCpu> EmulatedCpu() {
  const char* value = std::getenv("VESK_EXPECT_CPU");
  const std::string name = value != nullptr ? value : "";
  if (name.empty()) return std::nullopt;
  if (name == "sse") return TEmulatedCpu{name, true, false, false, false};
  if (name == "3dnow") return TEmulatedCpu{name, true, true, true, false};
  if (name == "avx2") return TEmulatedCpu{name, true, true, false, true};
  std::fprintf(stderr, "VESK_EXPECT_CPU=%s names no known processor (sse, 3dnow, avx2)\n", name.c_str());
  std::abort();
}
