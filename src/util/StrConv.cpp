// String-to-integer conversion by the class library's rules.
#include "util/StrConv.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t StrToIntDef(const std::string& s, int32_t def) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  // The sign comes before any hexadecimal prefix, so "-$10" is -16 and "$-10" gives def.
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < n && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i < n && (s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == n) return def;  // no digits
  uint32_t value = 0;
  if (hex) {
    for (; i < n; ++i) {
      const int digit = HexDigit(s[i]);
      // Above 0x0FFFFFFF the shift would lose bits, so a ninth significant digit gives def;
      // leading zeros still fit.
      if (digit < 0 || value > 0x0FFFFFFFu) return def;
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    // The 32-bit pattern is the value; a sign negates it.
    return static_cast<int32_t>(negative ? 0u - value : value);
  }
  const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return def;
    const uint32_t digit = static_cast<uint32_t>(s[i] - '0');
    // value * 10 + digit must not pass limit: "2147483648" gives def, while "-2147483648" gives
    // INT32_MIN because the negative limit is one higher.
    if (value > (limit - digit) / 10) return def;
    value = value * 10 + digit;
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}
