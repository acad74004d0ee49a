// TQuickFont: conversion between font heights and point sizes.
#include "controls/QuickFont.h"

#include <limits>

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  // Division by zero gives -1, as MulDiv does.
  if (c == 0) return -1;
  int64_t product = static_cast<int64_t>(a) * b;
  int64_t half = (c < 0 ? -static_cast<int64_t>(c) : c) / 2;
  // Round the magnitude, then restore the sign.
  bool negative = (product < 0) != (c < 0);
  // Adding half the divisor before the truncating division rounds ties away from zero: height -16
  // at 96 pixels per inch gives product -1152, magnitude 1152 + 48 = 1200, and 1200 / 96 = 12,
  // negated to -12, so Size returns 12.
  int64_t magnitude = (product < 0 ? -product : product) + half;
  int64_t result = magnitude / (c < 0 ? -static_cast<int64_t>(c) : c);
  if (negative) result = -result;
  // The bound is symmetric, so -2^31 also gives -1.
  if (result > std::numeric_limits<int32_t>::max() || result < -std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(result);
}

int32_t TQuickFont::Size() const { return -MulDivRound(height_, 72, pixelsPerInch_); }

void TQuickFont::SetSize(int32_t points) { height_ = -MulDivRound(points, pixelsPerInch_, 72); }
