// Test of inflating a stored entry larger than 4 GiB, from an archive computed as it is read (its
// directory is read in ZipLayoutTest.cpp, which the 32-bit test program runs too).
#include <gtest/gtest.h>

#include <string>

#include "ZipArchive.h"
#include "ZipBuilder.h"

namespace {

TEST(ZipLargeEntry, ExtractsAFiveGiBEntry) {
  constexpr uint64_t kBig = 5ull << 30;
  TLargeZipSource source(kBig);
  uint64_t produced = 0;
  std::string why;
  // The reader checks the size and the CRC of all 5 GiB at the end.
  EXPECT_EQ(ExtractZipEntry(source, source.Big(), [&](const unsigned char*, size_t n) {
    produced += n;
    return true;
  }, &why), TZipResult::Ok) << why;
  EXPECT_EQ(produced, kBig);
}

}  // namespace
