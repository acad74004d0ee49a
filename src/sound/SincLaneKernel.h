// The sinc tap loop over vector lanes, written once for every instruction set. The including
// file defines SINC_LANE_TARGET (the target attribute of its instruction set) and a traits
// class of always-inline operations with that attribute, then instantiates SincLaneKernel.
#pragma once

#include "sound/SincLanes.h"

namespace {

// Groups of Traits::kLanes frames, Groups of them interleaved so that the rounding chains of
// one group overlap the others. Each lane does the scalar loop's operations in its order.
template <class Traits, int Groups>
__attribute__((target(SINC_LANE_TARGET), always_inline)) inline void SincLaneKernel(const TSincLaneJob& job,
                                                                                     float* dest) {
  using T = Traits;
  using D = typename T::D;
  using F = typename T::F;
  using Index = typename T::Index;
  constexpr int kLanes = T::kLanes;

  struct TSide {
    D window, window2, sine, sine2;
    F abscissa;
  };
  TSide left[Groups], right[Groups];
  D accL[Groups], accR[Groups];
  Index leftIndex[Groups], rightIndex[Groups];
  for (int g = 0; g < Groups; ++g) {
    const int first = g * kLanes;
    left[g] = {T::Load(job.Left.Window + first), T::Load(job.Left.Window2 + first), T::Load(job.Left.Sine + first),
               T::Load(job.Left.Sine2 + first), T::LoadF(job.Left.Abscissa + first)};
    right[g] = {T::Load(job.Right.Window + first), T::Load(job.Right.Window2 + first),
                T::Load(job.Right.Sine + first), T::Load(job.Right.Sine2 + first),
                T::LoadF(job.Right.Abscissa + first)};
    accL[g] = accR[g] = T::Zero();
    leftIndex[g] = T::LeftIndex(job, first);
    rightIndex[g] = T::RightIndex(job, first);
  }
  const D windowCoef = T::Set(job.WindowCoef);
  const D sineCoef = T::Set(job.SineCoef);
  const F pi = T::SetF(job.Pi);
  const F minusPi = T::SetF(-job.Pi);

  // Weight, recurrences one tap on, then both channels' sums: the scalar loop's order.
  auto tap = [&](TSide& side, const F& abscissaStep, const Index& index, D& sumL, D& sumR)
                 __attribute__((target(SINC_LANE_TARGET), always_inline)) {
    const D h = T::Div(T::Mul(T::Mul(side.window, side.window), side.sine), T::ToDouble(side.abscissa));
    const D window3 = T::RoundSingle(T::Sub(T::Mul(side.window2, windowCoef), side.window));
    side.window = side.window2;
    side.window2 = window3;
    const D sine3 = T::RoundSingle(T::Sub(T::Mul(side.sine2, sineCoef), side.sine));
    side.sine = side.sine2;
    side.sine2 = sine3;
    side.abscissa = T::AddF(side.abscissa, abscissaStep);
    D sampleL, sampleR;
    T::Samples(index, sampleL, sampleR);
    sumL = T::RoundSingle(T::Add(sumL, T::Mul(sampleL, h)));
    sumR = T::RoundSingle(T::Add(sumR, T::Mul(sampleR, h)));
  };

  for (int32_t j = 0; j < job.Points; ++j) {
    for (int g = 0; g < Groups; ++g) {
      tap(left[g], pi, leftIndex[g], accL[g], accR[g]);
      T::MoveIndex(leftIndex[g], -1);
    }
    for (int g = 0; g < Groups; ++g) {
      tap(right[g], minusPi, rightIndex[g], accL[g], accR[g]);
      T::MoveIndex(rightIndex[g], 1);
    }
  }
  for (int g = 0; g < Groups; ++g) T::StoreFrames(dest + 2 * g * kLanes, accL[g], accR[g]);
}

}  // namespace
