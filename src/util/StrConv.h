// String-to-integer conversion by the class library's rules.
#pragma once

#include <cstdint>
#include <string>

// S as a 32-bit signed integer, or Def when S is not one. Accepted: leading blanks, one "+"
// or "-", then decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Anything else (a trailing blank, an empty text, a lone sign or prefix, a value outside
// 32 bits) gives Def. Hexadecimal takes up to 32 bits, so "$FFFFFFFF" is -1.
int32_t StrToIntDef(const std::string& s, int32_t def);
