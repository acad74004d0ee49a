// Size text: unit choice, decimal rounding half away from zero, styles and lower case.
#include "util/SizeText.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  int32_t decimals, style;
  bool lower;
  int64_t size;
  const char* expected;
};

TEST(FormatSize, Table) {
  const Case cases[] = {
      // Styles and the unit names.
      {1, 0, false, 0, "0.0"},
      {1, 1, false, 0, "0.0 "},  // bytes have an empty short name
      {1, 2, false, 0, "0.0 Bytes"},
      {1, 2, false, 1023, "1023.0 Bytes"},
      {1, 2, false, 1024, "1.0 KiloBytes"},
      {1, 2, true, 1024, "1.0 kilobytes"},
      {0, 1, false, 3 << 20, "3 MB"},
      {0, 2, false, 3 << 20, "3 MegaBytes"},
      {0, 1, true, int64_t{5} << 30, "5 gb"},
      {0, 2, false, int64_t{5} << 30, "5 GigaBytes"},
      {1, 0, true, 1536, "1.5"},  // lower case leaves the number alone
      {1, 3, false, 1536, ""},
      {1, -1, false, 1536, ""},
      {1, 3, true, 1536, ""},
      // Rounding half away from zero on the decimal value, not printf's binary half-even.
      {0, 1, false, 1536, "2 KB"},
      {0, 1, false, 2560, "3 KB"},
      {1, 1, false, 1280, "1.3 KB"},
      {2, 1, false, 1179648, "1.13 MB"},
      {1, 1, false, 1126, "1.1 KB"},  // 1.099609375
      {2, 1, false, 1121, "1.09 KB"},  // 1.0947265625
      {3, 1, false, 1127, "1.101 KB"},  // 1.1005859375
      {0, 2, false, 1023, "1023 Bytes"},
      {0, 1, false, 1048064, "1024 KB"},  // 1023.5 rounds up to 1024 in the kilobyte unit
      // The unit is chosen before rounding.
      {1, 1, false, 1048575, "1024.0 KB"},
      // No unit above gigabytes.
      {1, 1, false, int64_t{1} << 40, "1024.0 GB"},
      {0, 1, false, INT64_MAX, "8589934592 GB"},  // 2^63 as a single
      // Decimals: below 0 act as 0, above 18 as 2, 18 is kept.
      {-3, 1, false, 1536, "2 KB"},
      {19, 1, false, 1536, "1.50 KB"},
      {1000, 1, false, 1536, "1.50 KB"},
      {18, 1, false, 1536, "1.500000000000000000 KB"},
      // 18 significant digits of the exact value 1.000000953674316406... (2^-20 above 1).
      {18, 0, false, (int64_t{1} << 20) + 1, "1.000000953674316410"},
      {7, 0, false, (int64_t{1} << 20) + 1, "1.0000010"},
      // Negative sizes stay in bytes.
      {0, 2, false, -5000, "-5000 Bytes"},
      {2, 1, false, -1, "-1.00 "},
      {0, 0, false, INT64_MIN, "-9223372036854775810"},  // 18 significant digits
      // Sizes are single-precision: 16777217 bytes are 16777216.
      {7, 1, false, 16777217, "16.0000000 MB"},
      {2, 0, false, 999, "999.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatSize(c.decimals, c.style, c.lower, c.size), c.expected)
        << c.decimals << " " << c.style << " " << c.lower << " " << c.size;
}

}  // namespace
