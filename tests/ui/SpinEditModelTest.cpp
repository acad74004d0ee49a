// The spin edit's value rule: the number its text holds, within its limits.
#include "ui/SpinEditModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SpinEditModel, TextGivesTheNumberWithinTheLimitsOrTheMinimum) {
  struct Case {
    std::string text;
    int32_t value;
  };
  // Limits 0..65535, as the proxy port has them.
  const Case cases[] = {
      {"80", 80},       {"0", 0},           {"65535", 65535}, {"65536", 65535},   {"99999", 65535},
      {"-1", 0},        {"", 0},            {"abc", 0},       {"12 ", 0},  // a trailing blank is no number
      {" 12", 12},      {"+12", 12},        {"$50", 80},      {"0x50", 80},       {"007", 7},
      {"2147483647", 65535}, {"2147483648", 0},  // beyond 32 bits: no number
  };
  for (const Case& c : cases) EXPECT_EQ(SpinEditValue(c.text, 0, 65535), c.value) << '"' << c.text << '"';
  // Other limits: a text that is no number gives the minimum, not 0.
  EXPECT_EQ(SpinEditValue("x", 10, 20), 10);
  EXPECT_EQ(SpinEditValue("5", 10, 20), 10);
  EXPECT_EQ(SpinEditValue("-30", -20, -10), -20);
}

TEST(SpinEditModel, ClampKeepsValuesInsideAndIgnoresLimitsThatAreNone) {
  EXPECT_EQ(ClampSpinValue(70000, 0, 65535), 65535);
  EXPECT_EQ(ClampSpinValue(-1, 0, 65535), 0);
  EXPECT_EQ(ClampSpinValue(3128, 0, 65535), 3128);
  EXPECT_EQ(ClampSpinValue(INT32_MIN, 0, 65535), 0);
  // Equal limits mean none, as in the class library's spin edit.
  EXPECT_EQ(ClampSpinValue(-7, 0, 0), -7);
}

}  // namespace
