// String-to-integer conversion: blanks, signs, decimal and hexadecimal forms, and failures.
#include "util/StrConv.h"

#include <gtest/gtest.h>

namespace {

TEST(StrToIntDef, Table) {
  constexpr int32_t def = -77;
  const std::pair<std::string, int32_t> cases[] = {
      // Decimal, blanks in front, one sign.
      {"0", 0}, {"42", 42}, {"007", 7}, {"  7", 7}, {"+5", 5}, {"-5", -5}, {" -12", -12},
      {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
      // Hexadecimal after "$", "x" or "0x", either case.
      {"$1F", 31}, {"$1f", 31}, {"x10", 16}, {"X10", 16}, {"0x10", 16}, {"0XfF", 255},
      {"-$10", -16}, {"  +0x7fffffff", INT32_MAX}, {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1}, {"$000000001", 1}, {"-$FFFFFFFF", 1},
      // Everything else gives the default.
      {"", def}, {" ", def}, {"7 ", def}, {"1.5", def}, {"a", def}, {"12a", def},
      {"+", def}, {"-", def}, {"+-1", def}, {"--1", def}, {"- 1", def}, {"$", def},
      {"0x", def}, {"x", def}, {"$G", def}, {"0x1G", def}, {"\t7", def}, {"7\t", def},
      {"ffff", def}, {"1e3", def},
      // Overflow.
      {"2147483648", def}, {"-2147483649", def}, {"99999999999", def}, {"$100000000", def},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(StrToIntDef(text, def), expected) << '"' << text << '"';
}

}  // namespace
