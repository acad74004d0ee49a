// Sound library benchmark: mixing routines per variant beside memcpy, and the resamplers
// beside libsamplerate and speexdsp on the same input.
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/CpuFeatures.h"
#include "sound/Interpolation.h"
#include "sound/Mixer.h"
#include "sound/SincLanes.h"
#include "sound/SoundLibrary.h"

namespace {

using TClock = std::chrono::steady_clock;

// Calls Work (which handles Items values) until at least MinSeconds have passed; items per second.
double Rate(const std::function<void()>& work, double items, double minSeconds = 0.25) {
  work();  // warm-up: page faults, caches
  int64_t rounds = 0;
  const auto start = TClock::now();
  double elapsed = 0;
  do {
    work();
    ++rounds;
    elapsed = std::chrono::duration<double>(TClock::now() - start).count();
  } while (elapsed < minSeconds);
  return rounds * items / elapsed;
}

std::string Mega(double perSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%9.1f M/s", perSecond / 1e6);
  return text;
}

std::vector<float> Noise(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = float(int32_t(seed) * 0x1p-31);
  }
  return v;
}

struct TMixCase {
  const char* Name;
  int SrcPerFrame, DstPerFrame;  // floats per Count unit
  std::function<void(const TMixRoutines&, float*, float*, int32_t)> Run;
};

const TStereoMatrix kCross = {0.9f, 0.8f, 0, 0, 0.1f, -0.2f, 0, 0};
const TStereoMatrix kRamped = {0.9f, 0.8f, 1e-7f, -1e-7f, 0.1f, -0.2f, 1e-8f, 1e-8f};

std::vector<TMixCase> MixCases() {
  return {
      {"MixStereo", 2, 2, [](const TMixRoutines& r, float* s, float* d, int32_t n) { r.MixStereo(s, d, n, 0.5f, 0.25f); }},
      {"MixStereoRamp", 2, 2,
       [](const TMixRoutines& r, float* s, float* d, int32_t n) { r.MixStereoRamp(s, d, n, 0.5f, 0.25f, 1e-7f, -1e-7f); }},
      {"MixMonoToStereo", 1, 2,
       [](const TMixRoutines& r, float* s, float* d, int32_t n) { r.MixMonoToStereo(s, d, n, 0.5f, 0.25f); }},
      {"MixMonoToStereoRamp", 1, 2,
       [](const TMixRoutines& r, float* s, float* d, int32_t n) {
         r.MixMonoToStereoRamp(s, d, n, 0.5f, 0.25f, 1e-7f, -1e-7f);
       }},
      {"MixMono", 1, 1, [](const TMixRoutines& r, float* s, float* d, int32_t n) { r.MixMono(s, d, n, 0.5f); }},
      {"ScaleMono", 1, 1, [](const TMixRoutines& r, float* s, float* d, int32_t n) { r.ScaleMono(s, d, n, 0.999f); }},
      {"PeakStereo", 2, 0,
       [](const TMixRoutines& r, float* s, float*, int32_t n) {
         float l, rr;
         r.PeakStereo(s, n, &l, &rr);
       }},
      {"MatrixStereo", 2, 2, [](const TMixRoutines& r, float* s, float* d, int32_t n) { r.MatrixStereo(s, d, n, &kCross); }},
      {"MatrixStereo ramp", 2, 2,
       [](const TMixRoutines& r, float* s, float* d, int32_t n) { r.MatrixStereo(s, d, n, &kRamped); }},
      {"MatrixStereoAdd", 2, 2,
       [](const TMixRoutines& r, float* s, float* d, int32_t n) { r.MatrixStereoAdd(s, d, n, &kCross); }},
      {"ClampStereo", 0, 2, [](const TMixRoutines& r, float*, float* d, int32_t n) { r.ClampStereo(d, n, 0.5f); }},
  };
}

void BenchMixing() {
  const TCpuFeatures& cpu = CpuFeatures();
  TMixRoutines sse = kPlainMixRoutines;
  sse.MixMono = MixMonoSse;
  sse.ScaleMono = ScaleMonoSse;
  const int32_t inCache = 2048;          // frames: 16 KiB per stereo buffer
  const int32_t outOfCache = 8 << 20;    // frames: 64 MiB per stereo buffer
  std::vector<float> src = Noise(size_t(outOfCache) * 2, 1), dst = Noise(size_t(outOfCache) * 2, 2);

  std::printf("Mixing: samples (values written, or read for PeakStereo) per second\n");
  std::printf("  in cache: %d frames; out of cache: %d frames (64 MiB per stereo buffer)\n", inCache, outOfCache);
  std::printf("  3DNow! variants: %s\n", cpu.ThreeDNow ? "measured" : "not run (this processor has no 3DNow!)");
  std::printf("  %-22s %-7s %14s %14s %16s %16s\n", "routine", "variant", "in cache", "out of cache", "memcpy in cache",
              "memcpy out");
  for (const TMixCase& c : MixCases()) {
    struct TVariant {
      const char* Name;
      const TMixRoutines* Routines;
      bool Run;
    } variants[] = {
        {"plain", &kPlainMixRoutines, true},
        {"sse", &sse, cpu.SSE && (std::strcmp(c.Name, "MixMono") == 0 || std::strcmp(c.Name, "ScaleMono") == 0)},
        {"3dnow", &k3DNowMixRoutines, cpu.ThreeDNow},
    };
    // memcpy of the bytes the routine moves: its output buffer (its input for PeakStereo).
    const int perFrame = c.DstPerFrame != 0 ? c.DstPerFrame : c.SrcPerFrame;
    const double copyIn = Rate([&] { std::memcpy(dst.data(), src.data(), size_t(inCache) * perFrame * 4); },
                               double(inCache) * perFrame);
    const double copyOut = Rate([&] { std::memcpy(dst.data(), src.data(), size_t(outOfCache) * perFrame * 4); },
                                double(outOfCache) * perFrame);
    for (const TVariant& v : variants) {
      if (!v.Run) continue;
      const double in = Rate([&] { c.Run(*v.Routines, src.data(), dst.data(), inCache); }, double(inCache) * perFrame);
      const double out =
          Rate([&] { c.Run(*v.Routines, src.data(), dst.data(), outOfCache); }, double(outOfCache) * perFrame);
      std::printf("  %-22s %-7s %14s %14s %16s %16s\n", c.Name, v.Name, Mega(in).c_str(), Mega(out).c_str(),
                  Mega(copyIn).c_str(), Mega(copyOut).c_str());
    }
  }
  std::printf("  (ClampStereo: after the first pass no value exceeds the limit.)\n\n");
}

// A 44.1 kHz stereo 16-bit test signal: two tones and some noise.
std::vector<int16_t> TestSignal(int32_t frames) {
  std::vector<int16_t> s(size_t(frames) * 2);
  uint32_t seed = 5;
  for (int32_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = int32_t(seed) * 0x1p-31 * 500;
    s[2 * i] = int16_t(std::lround(12000 * std::sin(i * 0.0627) + noise));
    s[2 * i + 1] = int16_t(std::lround(9000 * std::sin(i * 0.3141) - noise));
  }
  return s;
}

void BenchResampling() {
  const double inRate = 44100, outRate = 48000;
  const int32_t inFrames = 1 << 20;
  const std::vector<int16_t> input = TestSignal(inFrames);
  std::vector<float> inputFloat(input.size());
  src_short_to_float_array(input.data(), inputFloat.data(), int(input.size()));
  const double step = inRate / outRate;
  const uint64_t step32 = uint64_t(std::llround(step * 0x1p32));

  std::printf("Resampling stereo %g Hz -> %g Hz, output frames per second (input: %d frames)\n", inRate, outRate,
              inFrames);
  std::printf("  library routines read 16-bit samples and write singles; libsamplerate and speexdsp read and\n"
              "  write singles (converted from the same 16-bit input beforehand)\n");
  std::printf("  %-44s %14s\n", "resampler", "output frames");

  auto ours = [&](const std::string& name, int32_t level, int32_t outFrames) {
    SetInterpolationQuality(level);
    std::vector<float> out(size_t(outFrames) * 2);
    const double rate = Rate(
        [&] {
          TSampleCursor c{};
          c.Data = input.data();
          c.LastFrame = inFrames - 1;
          c.Position = 300;
          c.Step = int32_t(step32 >> 32);
          c.StepFrac = uint32_t(step32);
          ResampleStereo16(c, out.data(), outFrames);
        },
        outFrames);
    std::printf("  %-44s %14s\n", name.c_str(), Mega(rate).c_str());
  };
  // The sinc levels with the variant start-up chose, then with each one this processor runs.
  const TCpuFeatures& cpu = CpuFeatures();
  const TSincLanes chosen = InstalledSincLanes();
  struct TSincVariant {
    const char* Name;
    TSincLanes Lanes;
    bool Run;
  } sincVariants[] = {
      {"scalar loop", kScalarSincLanes, true},
      {"SSE2", kSse2SincLanes, cpu.SSE2},
      {"AVX2", kAvx2SincLanes, cpu.AVX2},
  };
  auto sinc = [&](const char* name, int32_t level, int32_t outFrames) {
    for (const TSincVariant& v : sincVariants) {
      if (v.Lanes.Proc == chosen.Proc) ours(std::string(name) + ", " + v.Name + " (chosen)", level, outFrames);
    }
    for (const TSincVariant& v : sincVariants) {
      if (!v.Run || v.Lanes.Proc == chosen.Proc) continue;
      InstallSincLanes(v.Lanes);
      ours(std::string(name) + ", " + v.Name, level, outFrames);
    }
    InstallSincLanes(chosen);
  };
  auto libsamplerate = [&](const char* name, int converter, int32_t outFrames) {
    std::vector<float> out(size_t(outFrames) * 2);
    int error = 0;
    SRC_STATE* state = src_new(converter, 2, &error);
    const double rate = Rate(
        [&] {
          src_reset(state);
          SRC_DATA data = {};
          data.data_in = inputFloat.data() + 600;
          data.input_frames = long(outFrames * step) + 512;
          data.data_out = out.data();
          data.output_frames = outFrames;
          data.src_ratio = outRate / inRate;
          src_process(state, &data);
        },
        outFrames);
    src_delete(state);
    std::printf("  %-44s %14s\n", name, Mega(rate).c_str());
  };
  auto speex = [&](const char* name, int quality, int32_t outFrames) {
    std::vector<float> out(size_t(outFrames) * 2);
    int error = 0;
    SpeexResamplerState* state = speex_resampler_init(2, uint32_t(inRate), uint32_t(outRate), quality, &error);
    speex_resampler_skip_zeros(state);
    const double rate = Rate(
        [&] {
          speex_resampler_reset_mem(state);
          spx_uint32_t inLen = spx_uint32_t(outFrames * step) + 512, outLen = spx_uint32_t(outFrames);
          speex_resampler_process_interleaved_float(state, inputFloat.data() + 600, &inLen, out.data(), &outLen);
        },
        outFrames);
    speex_resampler_destroy(state);
    std::printf("  %-44s %14s\n", name, Mega(rate).c_str());
  };

  const int32_t fast = 1 << 19, slow = 1 << 14;
  ours("linear (level 1)", 1, fast);
  libsamplerate("libsamplerate SRC_LINEAR", SRC_LINEAR, fast);
  speex("speexdsp quality 0 (8 taps)", 0, fast);
  ours("six-point (level 2)", 2, fast);
  libsamplerate("libsamplerate SRC_SINC_FASTEST", SRC_SINC_FASTEST, fast);
  speex("speexdsp quality 3 (48 taps)", 3, fast);
  sinc("sinc 64 a side (level 3)", 3, slow);
  speex("speexdsp quality 7 (128 taps)", 7, slow);
  libsamplerate("libsamplerate SRC_SINC_MEDIUM_QUALITY", SRC_SINC_MEDIUM_QUALITY, slow);
  sinc("sinc 128 a side (level 4)", 4, slow);
  speex("speexdsp quality 10 (256 taps)", 10, slow);
  sinc("sinc 256 a side (level 5)", 5, slow);
  speex("speexdsp quality 10 (256 taps)", 10, slow);
  libsamplerate("libsamplerate SRC_SINC_BEST_QUALITY", SRC_SINC_BEST_QUALITY, slow);
  std::printf("\n");
}

}  // namespace

// "resampling" as the only argument skips the mixing figures.
int main(int argc, char** argv) {
  SoundStartUp();
  if (!(argc == 2 && std::strcmp(argv[1], "resampling") == 0)) BenchMixing();
  BenchResampling();
  return 0;
}
