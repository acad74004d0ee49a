// Sound library benchmark: mixing routines per variant beside memcpy, and the resamplers
// beside libsamplerate and speexdsp on the same input.
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <algorithm>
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
  // The first call is left out of the timing, so page faults on fresh buffers and cold caches do
  // not count against the rate.
  work();  // warm-up: page faults, caches
  int64_t rounds = 0;
  const auto start = TClock::now();
  double elapsed = 0;
  // The do-while always times at least one round, even when a single call already takes longer
  // than minSeconds.
  do {
    work();
    ++rounds;
    elapsed = std::chrono::duration<double>(TClock::now() - start).count();
  } while (elapsed < minSeconds);
  // Rounds times items over seconds: for example, 1000 rounds of 4096 items in 0.25 s give
  // 16384000 items per second.
  return rounds * items / elapsed;
}

std::string Mega(double perSecond) {
  char text[32];
  // Prints in millions with one decimal in a nine-character field, so 16384000 per second becomes
  // "     16.4 M/s".
  std::snprintf(text, sizeof text, "%9.1f M/s", perSecond / 1e6);
  return text;
}

std::vector<float> Noise(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  for (float& x : v) {
    // Linear congruential step on 32 bits; unsigned wraparound is defined, so each seed gives the
    // same sequence on every run.
    seed = seed * 1664525u + 1013904223u;
    // Reading the state as signed and scaling by 2^-31 maps it into [-1, 1); for example,
    // 0x40000000 becomes 0.5.
    x = float(int32_t(seed) * 0x1p-31);
  }
  return v;
}

struct TMixCase {
  const char* Name;
  // A value of 2 stands for interleaved stereo frames and 1 for mono. A value of 0 means the
  // routine does not use that buffer: PeakStereo writes nothing, and ClampStereo reads no source.
  int SrcPerFrame, DstPerFrame;  // floats per Count unit
  std::function<void(const TMixRoutines&, float*, float*, int32_t)> Run;
};

const TStereoMatrix kCross = {0.9f, 0.8f, 0, 0, 0.1f, -0.2f, 0, 0};
// Differs from kCross only in the third, fourth, seventh and eighth values, which are zero there;
// the "MatrixStereo ramp" case uses it.
const TStereoMatrix kRamped = {0.9f, 0.8f, 1e-7f, -1e-7f, 0.1f, -0.2f, 1e-8f, 1e-8f};

// Each case wraps one routine, with fixed gains, behind one signature, so the loop in BenchMixing
// can run it with any routine table and any frame count.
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
         // The peaks are discarded; only the reading pass is timed.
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
  // Starts as a copy of the plain table and replaces only MixMono and ScaleMono, which is why the
  // "sse" variant runs only for those two cases.
  TMixRoutines sse = kPlainMixRoutines;
  sse.MixMono = MixMonoSse;
  sse.ScaleMono = ScaleMonoSse;
  // 2048 frames of 2 floats of 4 bytes are 16 KiB; 8 << 20 frames of 8 bytes are 64 MiB.
  const int32_t inCache = 2048;          // frames: 16 KiB per stereo buffer
  const int32_t outOfCache = 8 << 20;    // frames: 64 MiB per stereo buffer
  // Both buffers are sized for the largest run, and in-cache runs use only their first frames. The
  // two seeds differ, so source and destination hold different values.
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
    // The copy moves as many floats as the routine counts as items, so every rate in one row is
    // comparable; for MixMonoToStereo, with perFrame 2, that is 2048 * 2 * 4 = 16384 bytes.
    const double copyIn = Rate([&] { std::memcpy(dst.data(), src.data(), size_t(inCache) * perFrame * 4); },
                               double(inCache) * perFrame);
    const double copyOut = Rate([&] { std::memcpy(dst.data(), src.data(), size_t(outOfCache) * perFrame * 4); },
                                double(outOfCache) * perFrame);
    for (const TVariant& v : variants) {
      // A variant this processor cannot run prints no row.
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
  // Interleaved: the left sample sits at 2*i and the right at 2*i+1.
  std::vector<int16_t> s(size_t(frames) * 2);
  uint32_t seed = 5;
  for (int32_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // One noise value of up to ±500 is added to the left channel and subtracted from the right.
    const double noise = int32_t(seed) * 0x1p-31 * 500;
    // Tone and noise together peak near 12500, inside the int16 range.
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
  // The references get the same signal, converted once to floats before any timing.
  src_short_to_float_array(input.data(), inputFloat.data(), int(input.size()));
  const double step = inRate / outRate;
  // The step is stored as 32.32 fixed point: 44100/48000 = 0.91875, times 2^32 rounds to
  // 3946001203, so the integer part is 0 and the whole value is the fraction.
  const uint64_t step32 = uint64_t(std::llround(step * 0x1p32));

  std::printf("Resampling stereo %g Hz -> %g Hz, output frames per second (input: %d frames)\n", inRate, outRate,
              inFrames);
  std::printf("  library routines read 16-bit samples and write singles; libsamplerate and speexdsp read and\n"
              "  write singles (converted from the same 16-bit input beforehand)\n");
  std::printf("  %-44s %14s\n", "resampler", "output frames");

  // Each measures output frames per second for at least MinSeconds.
  auto ours = [&](int32_t level, int32_t outFrames, double minSeconds) {
    // A global setting, so each measurement sets its own level before it runs.
    SetInterpolationQuality(level);
    std::vector<float> out(size_t(outFrames) * 2);
    return Rate(
        [&] {
          // Every round uses a fresh cursor, so each round resamples the same stretch from the
          // same start.
          TSampleCursor c{};
          c.Data = input.data();
          c.LastFrame = inFrames - 1;
          // Frame 300 is where the references also start, at float 600 of the interleaved input.
          c.Position = 300;
          c.Step = int32_t(step32 >> 32);
          c.StepFrac = uint32_t(step32);
          // 2^19 output frames read about 481690 input frames from frame 300, which stays within
          // the 2^20 frames of input.
          ResampleStereo16(c, out.data(), outFrames);
        },
        outFrames, minSeconds);
  };
  auto libsamplerate = [&](int converter, int32_t outFrames, double minSeconds) {
    std::vector<float> out(size_t(outFrames) * 2);
    int error = 0;
    // The converter is created outside the timed lambda, so its setup is not counted; each round
    // resets it instead.
    SRC_STATE* state = src_new(converter, 2, &error);
    const double rate = Rate(
        [&] {
          src_reset(state);
          SRC_DATA data = {};
          data.data_in = inputFloat.data() + 600;
          // Output frames times the step, plus 512 spare: for 2^19 output frames that is 481689 +
          // 512 = 482201 input frames.
          data.input_frames = long(outFrames * step) + 512;
          data.data_out = out.data();
          data.output_frames = outFrames;
          // libsamplerate wants output over input, which is the inverse of the step: about 1.088.
          data.src_ratio = outRate / inRate;
          src_process(state, &data);
        },
        outFrames, minSeconds);
    src_delete(state);
    return rate;
  };
  auto speex = [&](int quality, int32_t outFrames, double minSeconds) {
    std::vector<float> out(size_t(outFrames) * 2);
    int error = 0;
    SpeexResamplerState* state = speex_resampler_init(2, uint32_t(inRate), uint32_t(outRate), quality, &error);
    speex_resampler_skip_zeros(state);
    const double rate = Rate(
        [&] {
          speex_resampler_reset_mem(state);
          // Both lengths are in/out: the call replaces them with the frames consumed and produced.
          // The input budget is the same one libsamplerate gets.
          spx_uint32_t inLen = spx_uint32_t(outFrames * step) + 512, outLen = spx_uint32_t(outFrames);
          speex_resampler_process_interleaved_float(state, inputFloat.data() + 600, &inLen, out.data(), &outLen);
        },
        outFrames, minSeconds);
    speex_resampler_destroy(state);
    return rate;
  };
  auto print = [](const std::string& name, double rate) {
    std::printf("  %-44s %14s\n", name.c_str(), Mega(rate).c_str());
  };

  // The sinc levels get 2^14 output frames per round instead of 2^19, which keeps each round
  // short.
  const int32_t fast = 1 << 19, slow = 1 << 14;
  const double seconds = 0.25;
  print("linear (level 1)", ours(1, fast, seconds));
  print("libsamplerate SRC_LINEAR", libsamplerate(SRC_LINEAR, fast, seconds));
  print("speexdsp quality 0 (8 taps)", speex(0, fast, seconds));
  print("six-point (level 2)", ours(2, fast, seconds));
  print("libsamplerate SRC_SINC_FASTEST", libsamplerate(SRC_SINC_FASTEST, fast, seconds));
  print("speexdsp quality 3 (48 taps)", speex(3, fast, seconds));

  // The sinc levels in every variant this processor runs, the one start-up chose first.
  const TCpuFeatures& cpu = CpuFeatures();
  // Kept so that the other variants can be installed one after another and this one put back
  // afterwards.
  const TSincLanes chosen = InstalledSincLanes();
  struct TSincVariant {
    const char* Name;
    TSincLanes Lanes;
    bool Run;
  } sincVariants[] = {
      {"scalar loop", kScalarSincLanes, true},
      {"SSE2", kSse2SincLanes, cpu.SSE2},
      {"AVX2", kAvx2SincLanes, cpu.AVX2},
      {"AVX-512", kAvx512SincLanes, cpu.AVX512F},
  };
  auto sinc = [&](const char* name, int32_t level) {
    for (const TSincVariant& v : sincVariants) {
      // The chosen variant is measured first, without installing anything; variants are matched by
      // their Proc pointer.
      if (v.Lanes.Proc == chosen.Proc) print(std::string(name) + ", " + v.Name + " (chosen)", ours(level, slow, seconds));
    }
    for (const TSincVariant& v : sincVariants) {
      // Skips the variants this processor lacks, and the chosen one, which is already printed.
      if (!v.Run || v.Lanes.Proc == chosen.Proc) continue;
      InstallSincLanes(v.Lanes);
      print(std::string(name) + ", " + v.Name, ours(level, slow, seconds));
    }
    // Puts the start-up choice back, so the later rows and the side-by-side table measure it.
    InstallSincLanes(chosen);
  };
  sinc("sinc 64 a side (level 3)", 3);
  print("speexdsp quality 7 (128 taps)", speex(7, slow, seconds));
  print("libsamplerate SRC_SINC_MEDIUM_QUALITY", libsamplerate(SRC_SINC_MEDIUM_QUALITY, slow, seconds));
  sinc("sinc 128 a side (level 4)", 4);
  print("speexdsp quality 10 (256 taps)", speex(10, slow, seconds));
  sinc("sinc 256 a side (level 5)", 5);
  print("libsamplerate SRC_SINC_BEST_QUALITY", libsamplerate(SRC_SINC_BEST_QUALITY, slow, seconds));

  // Side by side: the chosen variant against the references at the nearest tap count, measured
  // in turns, best of each, so that load from other processes weighs on all alike.
  struct TMatch {
    int32_t Level;
    const char* Taps;
    int SpeexQuality;
    int Converter;
    const char* References;
  } matches[] = {
      {3, "64 a side", 7, SRC_SINC_MEDIUM_QUALITY, "speexdsp quality 7 (128 taps), SRC_SINC_MEDIUM_QUALITY"},
      {4, "128 a side", 10, SRC_SINC_BEST_QUALITY, "speexdsp quality 10 (256 taps), SRC_SINC_BEST_QUALITY"},
      {5, "256 a side", 10, SRC_SINC_BEST_QUALITY, "speexdsp quality 10 (256 taps), SRC_SINC_BEST_QUALITY"},
  };
  constexpr int kTurns = 5;
  std::printf("\n  Sinc levels beside the references at the nearest tap count: best of %d turns each\n", kTurns);
  std::printf("  %-7s %-11s %12s %12s %14s %7s  %s\n", "level", "taps", "ours", "speexdsp", "libsamplerate",
              "ours/sp", "references");
  for (const TMatch& m : matches) {
    double best[3] = {0, 0, 0};
    for (int turn = 0; turn < kTurns; ++turn) {
      // Each turn measures all three for 0.1 s in a row, and only the best rate of each survives.
      best[0] = std::max(best[0], ours(m.Level, slow, 0.1));
      best[1] = std::max(best[1], speex(m.SpeexQuality, slow, 0.1));
      best[2] = std::max(best[2], libsamplerate(m.Converter, slow, 0.1));
    }
    // A ratio above 1 means ours is faster: 2.0 M/s against 1.6 M/s prints 1.25x.
    std::printf("  %-7d %-11s %12s %12s %14s %6.2fx  %s\n", m.Level, m.Taps, Mega(best[0]).c_str(),
                Mega(best[1]).c_str(), Mega(best[2]).c_str(), best[0] / best[1], m.References);
  }
  std::printf("\n");
}

}  // namespace

// "resampling" as the only argument skips the mixing figures.
int main(int argc, char** argv) {
  SoundStartUp();
  // Mixing is skipped only when the single argument is exactly "resampling".
  if (!(argc == 2 && std::strcmp(argv[1], "resampling") == 0)) BenchMixing();
  BenchResampling();
  return 0;
}
