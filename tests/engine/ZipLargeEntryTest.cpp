// Test of inflating a stored entry larger than 4 GiB, read from an archive computed as it is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZipArchive.h"
#include "ZipBuilder.h"

namespace {

TEST(ZipLargeEntry, ExtractsAFiveGiBEntry) {
  constexpr uint64_t kBig = 5ull << 30;
  TLargeZipSource source(kBig);
  std::vector<TZipEntry> entries;
  std::string why;
  ASSERT_EQ(ReadZipDirectory(source, entries, true, &why), TZipResult::Ok) << why;
  ASSERT_EQ(entries.size(), 2u);
  uint64_t produced = 0;
  // The reader checks the size and the CRC of all 5 GiB at the end.
  EXPECT_EQ(ExtractZipEntry(source, entries[0], [&](const unsigned char*, size_t n) {
    produced += n;
    return true;
  }, &why), TZipResult::Ok) << why;
  EXPECT_EQ(produced, kBig);
}

}  // namespace
