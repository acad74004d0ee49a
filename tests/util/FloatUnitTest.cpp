// Floating-point mode: run-time truncation, the x87 control word, the SSE control value and
// the processor features it is chosen by.
#include "util/FloatUnit.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EmulatedCpu.h"
#include "base/CpuFeatures.h"

namespace {

// The x87 control word reads back with reserved bit 6 set; MXCSR bits 0-5 are sticky flags.
constexpr uint16_t kX87Reserved = 0x0040;
constexpr uint32_t kMxcsrFlags = 0x003F;
constexpr uint32_t kMxcsrDefault = 0x1F80;

bool X86() {
#if defined(__i386__) || defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

// Restores the registers and SseControlValue that a test changes.
class FloatUnitTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedControlWord_ = ReadX87ControlWord();
    if (CpuFeatures().SSE) savedMxcsr_ = ReadMXCSR();
    savedValue_ = SseControlValue;
  }
  void TearDown() override {
    LoadX87ControlWord(savedControlWord_);
    if (CpuFeatures().SSE) LoadMXCSR(savedMxcsr_ & ~kMxcsrFlags);
    SseControlValue = savedValue_;
  }

private:
  uint16_t savedControlWord_ = 0;
  uint32_t savedMxcsr_ = 0;
  int32_t savedValue_ = 0;
};

struct TruncCase {
  float x;
  int32_t expected;
};

TEST_F(FloatUnitTest, FastTruncTruncatesTowardZero) {
  const TruncCase cases[] = {
      {2.9f, 2},           {-2.9f, -2},         {0.0f, 0},
      {-0.0f, 0},          {0.5f, 0},           {-0.999f, 0},
      {1.5f, 1},           {-1.5f, -1},         {2.5f, 2},
      {1e-40f, 0},         {16777217.0f, 16777216},
      {2147483520.0f, 2147483520},              {-2147483648.0f, INT32_MIN},
  };
  for (const TruncCase& c : cases) {
    volatile float x = c.x;  // keeps the compiler from folding the conversion
    EXPECT_EQ(FastTrunc(x), c.expected) << c.x;
  }
}

TEST_F(FloatUnitTest, FastTruncGivesMinimumForValuesThatDoNotFit) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {3e9f,  -3e9f, 2147483648.0f, -2147483904.0f, 1e38f,
                          inf,   -inf,  std::numeric_limits<float>::quiet_NaN()};
  for (float v : values) {
    volatile float x = v;
    EXPECT_EQ(FastTrunc(x), INT32_MIN) << v;
  }
}

TEST_F(FloatUnitTest, FastTruncLeavesRoundToNearestWhateverTheWordWasBefore) {
  if (!X86()) GTEST_SKIP() << "no x87 unit";
  struct Case {
    uint16_t before;
    float x;
    int32_t expected;
  };
  // Rounding down, up, toward zero and 53-bit precision before the call.
  const Case cases[] = {
      {0x077F, -2.5f, -2}, {0x0B7F, 2.5f, 2}, {0x0F7F, -7.75f, -7}, {0x027F, 7.75f, 7}};
  for (const Case& c : cases) {
    LoadX87ControlWord(c.before);
    volatile float x = c.x;
    EXPECT_EQ(FastTrunc(x), c.expected);
    EXPECT_EQ(ReadX87ControlWord() & ~kX87Reserved, kNearestControlWord) << std::hex << c.before;
  }
}

TEST(SseControl, ValueIsChosenByTheFeatures) {
  EXPECT_EQ(SseControlValueFor(false, false), -1);
  EXPECT_EQ(SseControlValueFor(false, true), -1);
  EXPECT_EQ(SseControlValueFor(true, false), 0x9F80);
  EXPECT_EQ(SseControlValueFor(true, true), 0x9FC0);
}

TEST_F(FloatUnitTest, ApplyMXCSRLoadsTheValue) {
  if (!CpuFeatures().SSE) GTEST_SKIP() << "no SSE";
  std::vector<int32_t> values = {kSseControl, 0x1F80, 0x7F80};
  if (CpuFeatures().DenormalsAreZero) values.push_back(kSseControlDaz);
  for (int32_t value : values) {
    LoadMXCSR(kMxcsrDefault);
    SseControlValue = value;
    ApplyMXCSR();
    EXPECT_EQ(ReadMXCSR() & ~kMxcsrFlags, static_cast<uint32_t>(value)) << std::hex << value;
  }
}

TEST_F(FloatUnitTest, ApplyMXCSRWithoutValueLeavesTheRegister) {
  if (!CpuFeatures().SSE) GTEST_SKIP() << "no SSE";
  LoadMXCSR(0x3F80);  // rounding down, all masked
  SseControlValue = kNoSseControl;
  ApplyMXCSR();
  EXPECT_EQ(ReadMXCSR() & ~kMxcsrFlags, 0x3F80u);
}

TEST_F(FloatUnitTest, StartUpSetsTheModeForThisProcessor) {
  const TCpuFeatures& features = CpuFeatures();
  if (features.SSE) LoadMXCSR(kMxcsrDefault);
#if defined(__x86_64__)
  // Single-precision arithmetic runs on SSE here, so the mode shows in results.
  volatile float tiny = 1e-30f, scale = 1e-10f, denormal = 1e-40f, one = 1.0f;
  EXPECT_NE(tiny * scale, 0.0f);  // a denormal result before start-up
#endif
  FloatUnitStartUp();
  EXPECT_EQ(SseControlValue, SseControlValueFor(features.SSE, features.DenormalsAreZero));
  if (!features.SSE) return;
  EXPECT_EQ(ReadMXCSR() & ~kMxcsrFlags, static_cast<uint32_t>(SseControlValue));
#if defined(__x86_64__)
  EXPECT_EQ(tiny * scale, 0.0f);  // flushed to zero
  if (features.DenormalsAreZero) {
    EXPECT_EQ(denormal * one, 0.0f);  // denormal input read as zero
  }
#endif
}

struct DecodeCase {
  const char* what;
  TCpuidValues values;
  bool sse, daz, threeDNow;
  bool sse2 = false, avx2 = false, avx512 = false;
};

TEST(CpuFeatures, DecodesTheRawValues) {
  constexpr uint32_t sse = 1u << 25, fxsr = 1u << 24, amd3DNow = 1u << 31, sse2 = 1u << 26;
  constexpr uint32_t osxsave = 1u << 27, avx = 1u << 28, avx2 = 1u << 5, ymmState = 0x7;
  constexpr uint32_t avx512 = 1u << 16, zmmState = 0xE7;
  const DecodeCase cases[] = {
      {"nothing", {}, false, false, false},
      {"SSE without FXSAVE", {sse | fxsr, 0, 0, false, 0}, true, false, false},
      {"zero mask means 0xFFBF", {sse | fxsr, 0, 0, true, 0}, true, false, false},
      {"mask with bit 6", {sse | fxsr, 0, 0, true, 0xFFFF}, true, true, false},
      {"mask without bit 6", {sse | fxsr, 0, 0, true, 0xFFBF}, true, false, false},
      {"FXSR is not SSE", {fxsr, 0, 0, true, 0xFFFF}, false, false, false},
      {"3DNow!", {0, 0x80000001u, amd3DNow, false, 0}, false, false, true},
      {"3DNow! bit beyond the last leaf", {0, 0x80000000u, amd3DNow, false, 0}, false, false, false},
      {"other extended bits", {0, 0x80000008u, 0x7FFFFFFFu, false, 0}, false, false, false},
      {"SSE2", {sse | sse2}, true, false, false, true},
      {"SSE2 bit without SSE", {sse2}, false, false, false},
      {"AVX2", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx, avx2, ymmState}, true, false, false, true, true},
      {"AVX2, system saves no YMM", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx, avx2, 0x2}, true, false, false,
       true},
      {"AVX2, no XGETBV", {sse | sse2, 0, 0, false, 0, 7, avx, avx2, ymmState}, true, false, false, true},
      {"AVX2, no AVX", {sse | sse2, 0, 0, false, 0, 7, osxsave, avx2, ymmState}, true, false, false, true},
      {"AVX2 bit beyond the last leaf", {sse | sse2, 0, 0, false, 0, 6, osxsave | avx, avx2, ymmState}, true, false,
       false, true},
      {"AVX without AVX2", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx, 0, ymmState}, true, false, false, true},
      {"AVX-512", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx, avx2 | avx512, zmmState}, true, false, false, true,
       true, true},
      {"AVX-512, system saves no ZMM", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx, avx2 | avx512, ymmState}, true,
       false, false, true, true},
      {"AVX-512 without AVX2", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx, avx512, zmmState}, true, false, false,
       true},
      // The system saves only part of the AVX-512 state: no AVX-512, AVX2 still (YMM is saved).
      {"AVX-512, XCR0 0x67: no upper 16 ZMM registers", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx,
       avx2 | avx512, 0x67}, true, false, false, true, true},
      {"AVX-512, XCR0 0xA7: no upper halves of ZMM0-15", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx,
       avx2 | avx512, 0xA7}, true, false, false, true, true},
      {"AVX-512, XCR0 0xC7: no mask registers", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx, avx2 | avx512, 0xC7},
       true, false, false, true, true},
      {"AVX-512, XCR0 0xE3: ZMM but no YMM state", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx, avx2 | avx512, 0xE3},
       true, false, false, true},
      {"AVX-512, XCR0 0xE5: no XMM state", {sse | sse2, 0, 0, false, 0, 7, osxsave | avx, avx2 | avx512, 0xE5}, true,
       false, false, true},
  };
  for (const DecodeCase& c : cases) {
    TCpuFeatures f = DecodeCpuFeatures(c.values);
    EXPECT_EQ(f.SSE, c.sse) << c.what;
    EXPECT_EQ(f.DenormalsAreZero, c.daz) << c.what;
    EXPECT_EQ(f.ThreeDNow, c.threeDNow) << c.what;
    EXPECT_EQ(f.SSE2, c.sse2) << c.what;
    EXPECT_EQ(f.AVX2, c.avx2) << c.what;
    EXPECT_EQ(f.AVX512F, c.avx512) << c.what;
  }
}

// This processor's features against what the system reports about it, a source independent of
// the decoding here: Windows' processor feature flags, or the flags of Linux's /proc/cpuinfo
// (which has none for denormals-are-zero; that one shows in behaviour, checked at start-up).
// On an emulated processor the system describes the host, so the model's own features count.
TEST(CpuFeatures, ThisProcessorAsTheSystemReportsIt) {
  const TCpuFeatures& features = CpuFeatures();
  if (const auto emulated = EmulatedCpu()) {
    EXPECT_EQ(features.SSE, emulated->SSE) << emulated->Name;
    EXPECT_EQ(features.SSE2, emulated->SSE2) << emulated->Name;
    EXPECT_EQ(features.ThreeDNow, emulated->ThreeDNow) << emulated->Name;
    EXPECT_EQ(features.AVX2, emulated->AVX2) << emulated->Name;
    EXPECT_FALSE(features.AVX512F) << emulated->Name;
    return;
  }
#if defined(_WIN32)
  EXPECT_EQ(features.SSE, IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != 0);
  EXPECT_EQ(features.SSE2, IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0);
  EXPECT_EQ(features.DenormalsAreZero, IsProcessorFeaturePresent(PF_SSE_DAZ_MODE_AVAILABLE) != 0);
  EXPECT_EQ(features.ThreeDNow, IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE) != 0);
#else
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
  }
  if (line.rfind("flags", 0) != 0) GTEST_SKIP() << "no processor flags from the system";
  std::istringstream words(line.substr(line.find(':') + 1));
  std::set<std::string> flags{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  EXPECT_EQ(features.SSE, flags.count("sse") == 1);
  EXPECT_EQ(features.SSE2, flags.count("sse2") == 1);
  EXPECT_EQ(features.ThreeDNow, flags.count("3dnow") == 1);
#endif
#if defined(__x86_64__)
  // Every x86_64 processor has SSE, SSE2 and FXSAVE.
  EXPECT_TRUE(features.SSE);
  EXPECT_TRUE(features.SSE2);
  EXPECT_TRUE(ReadCpuidValues().FxsaveDone);
#endif
}

}  // namespace
