// Tests of the engine's event units: bytes below 2 GiB, KiB above, unknown sizes in bytes.
#include "EngineUnits.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineUnits, Table) {
  const int64_t twoGiB = int64_t{1} << 31;
  struct Case {
    int64_t total;
    uint64_t done;
    int32_t totalValue, position;
  } cases[] = {
      {0, 0, 0, 0},
      {1000, 500, 1000, 500},
      {twoGiB - 1, static_cast<uint64_t>(twoGiB - 1), INT32_MAX, INT32_MAX},
      {twoGiB, 1023, 2097152, 0},
      {twoGiB, 1024 * 1000 + 5, 2097152, 1000},
      {twoGiB + 1, static_cast<uint64_t>(twoGiB + 1), 2097153, 2097152},
      // Past 4 GiB (ZIP64 packages): nothing wraps at 32 bits.
      {(int64_t{1} << 32) + 1, (uint64_t{1} << 32) + 1024, 4194305, 4194305},
      {int64_t{5} << 30, (uint64_t{5} << 30) - 1, 5242880, 5242879},
      {int64_t{1} << 40, uint64_t{1} << 40, 1 << 30, 1 << 30},
      // Totals of 2 TiB and more are held at the top like the positions, never wrapped.
      {int64_t{1} << 41, uint64_t{1} << 41, INT32_MAX, INT32_MAX},
      {int64_t{1} << 42, 1024 * 5, INT32_MAX, 5},
      {(int64_t{1} << 42) + 5 * 1024, uint64_t{1} << 42, INT32_MAX, INT32_MAX},
      {INT64_MAX, 0, INT32_MAX, 0},
      {-1, 12345, 0, 12345},                                  // unknown size: bytes
      {-1, uint64_t{5} << 31, 0, INT32_MAX},                  // held at the top
  };
  for (const Case& c : cases) {
    TEngineUnits units(c.total);
    EXPECT_EQ(units.TotalValue(), c.totalValue) << c.total;
    EXPECT_EQ(units.PositionValue(c.done), c.position) << c.total << " " << c.done;
  }
}

}  // namespace
