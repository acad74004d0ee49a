// Size text: a byte count in bytes, kilobytes, megabytes or gigabytes with chosen decimals.
#include "util/SizeText.h"

#include <cmath>

#include "util/AbcString.h"

namespace {

constexpr int kSignificantDigits = 18;

// A decimal number as digits and the position of the point: value = 0.d1d2d3... * 10^point.
struct TDecimal {
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  int point = 0;
};

// The exact decimal expansion of v. Sizes give |v| <= 2^63, and a value with a fraction
// is at least 1 (it came from a division of a value of at least 1024), so the fraction has
// at most 23 binary digits and every step below fits in 64 bits.
TDecimal ExactDecimal(float v) {
  TDecimal d;
  d.negative = std::signbit(v);
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(static_cast<double>(v)), &exponent);
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 24));
  exponent -= 24;  // |v| = mantissa * 2^exponent
  uint64_t whole = 0, rest = 0;
  int fractionBits = 0;
  if (exponent >= 0) {
    whole = mantissa << exponent;
  } else {
    fractionBits = -exponent;
    whole = mantissa >> fractionBits;
    rest = mantissa & ((uint64_t{1} << fractionBits) - 1);
  }
  if (whole != 0) d.digits = std::to_string(whole);
  d.point = static_cast<int>(d.digits.size());
  // Each fraction digit: multiply the remaining fraction by 10 and take the whole part.
  const uint64_t mask = (uint64_t{1} << fractionBits) - 1;
  while (rest != 0) {
    rest *= 10;
    const char digit = static_cast<char>('0' + (rest >> fractionBits));
    rest &= mask;
    if (d.digits.empty() && digit == '0') {
      --d.point;  // leading zero behind the point
    } else {
      d.digits.push_back(digit);
    }
  }
  return d;
}

// Keeps `keep` digits (from the first significant one), rounding half away from zero.
void RoundDigits(TDecimal& d, int keep) {
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  if (static_cast<int>(d.digits.size()) <= keep) return;
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
}

// Fixed notation with `decimals` digits after the point, rounded half away from zero from
// the value's decimal expansion to 18 significant digits.
std::string FixedText(float v, int decimals) {
  TDecimal d = ExactDecimal(v);
  RoundDigits(d, kSignificantDigits);
  RoundDigits(d, d.point + decimals);
  auto digitAt = [&d](int position) {  // position 0 is the first digit in front of the point
    const int index = d.point - 1 - position;
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(index)] : '0';
  };
  std::string text;
  if (d.negative && !d.digits.empty()) text += '-';
  const int integerDigits = d.point > 0 ? d.point : 1;
  for (int position = integerDigits - 1; position >= 0; --position) text += digitAt(position);
  if (decimals > 0) {
    text += '.';
    for (int position = -1; position >= -decimals; --position) text += digitAt(position);
  }
  return text;
}

}  // namespace

std::string FormatSize(int32_t decimals, int32_t style, bool lower, int64_t size) {
  static const char* const kShortNames[] = {"", "KB", "MB", "GB"};
  static const char* const kLongNames[] = {"Bytes", "KiloBytes", "MegaBytes", "GigaBytes"};
  if (style != kSizeNumberOnly && style != kSizeShortUnit && style != kSizeLongUnit) return {};
  float value = static_cast<float>(size);
  int unit = 0;
  for (int step = 0; step < 3; ++step) {
    if (value >= 1024.0f) {
      value /= 1024.0f;
      ++unit;
    }
  }
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 2;
  std::string text = FixedText(value, decimals);
  if (style == kSizeNumberOnly) return text;
  text += ' ';
  text += style == kSizeShortUnit ? kShortNames[unit] : kLongNames[unit];
  return lower ? AsciiLower(text) : text;
}
