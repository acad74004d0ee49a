// Slot layout, bounded text reads, Paths splitting, proxy notices and request writing.
#include "link/DownloadSlot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Numbers appear in plain decimal with no padding, so 12 takes two digits.
TEST(DownloadSlot, BlockNamesCountFromOneInDecimal) {
  EXPECT_EQ(BlockName(1), "VeskDownloadSharedMemoryFile1.mem");
  EXPECT_EQ(BlockName(12), "VeskDownloadSharedMemoryFile12.mem");
}

// These are byte distances inside a TDownloadBlock. Any change in the size, order or padding of
// the fields before Slots[1], or before Paths inside a slot, changes them.
TEST(DownloadSlot, SlotOneStartsAtByte4120OfTheBlock) {
  TDownloadBlock block{};
  EXPECT_EQ(reinterpret_cast<char*>(&block.Slots[1]) - reinterpret_cast<char*>(&block), 4120);
  EXPECT_EQ(reinterpret_cast<char*>(block.Slots[1].Paths) - reinterpret_cast<char*>(&block), 4120 + 3091);
}

TEST(DownloadSlot, TextFieldsEndAtTheirFirstZeroOrHoldAll1025Bytes) {
  // Heap-allocated at its exact size, so a read past the slot is caught by the sanitizers.
  auto slot = std::make_unique<TDownloadSlot>();
  // Filling every byte with 'A' leaves no zero in any text field, so each read has to stop at the
  // field's 1025 bytes. Client and Flags are set afterwards, so they read back exactly.
  std::memset(slot.get(), 'A', sizeof *slot);
  std::memset(slot->Paths, 'P', sizeof slot->Paths);
  slot->Client = -5;
  slot->Flags = 0x80000009u;
  TDownloadRequest request = ReadRequest(*slot);
  EXPECT_EQ(request.Client, -5);
  EXPECT_EQ(request.Flags, 0x80000009u);
  EXPECT_EQ(request.URL, std::string(1025, 'A'));
  EXPECT_EQ(request.Destination, std::string(1025, 'A'));
  EXPECT_EQ(request.Info, std::string(1025, 'A'));
  // Paths is all 'P' with no "::", so the whole field is the sub-path and the install path is
  // empty.
  EXPECT_EQ(request.VeskPath, "");
  EXPECT_EQ(request.SubPath, std::string(1025, 'P'));

  slot->Info[3] = '\0';
  slot->Destination[0] = '\0';
  // A zero in the field's last byte shortens the URL by one, to 1024.
  slot->URL[1024] = '\0';
  request = ReadRequest(*slot);
  EXPECT_EQ(request.URL, std::string(1024, 'A'));
  EXPECT_EQ(request.Destination, "");
  EXPECT_EQ(request.Info, "AAA");
}

TEST(DownloadSlot, PathsSplitAtTheFirstDoubleColon) {
  struct Case {
    const char* paths;
    const char* veskPath;
    const char* subPath;
  };
  // The cases show that only the first "::" splits, that a single colon is no separator, and that
  // either side may be empty.
  const Case cases[] = {
      {"C:\\Host::Tools", "C:\\Host", "Tools"},
      {"Tools", "", "Tools"},
      {"C:\\Host::Tools::More", "C:\\Host", "Tools::More"},
      {"::Tools", "", "Tools"},
      {"C:\\Host::", "C:\\Host", ""},
      {"", "", ""},
      {"C:\\Host:Tools", "", "C:\\Host:Tools"},
  };
  for (const Case& c : cases) {
    // Both outputs start as "stale" to show that each is overwritten, even with "".
    std::string veskPath = "stale", subPath = "stale";
    SplitPaths(c.paths, veskPath, subPath);
    EXPECT_EQ(veskPath, c.veskPath) << c.paths;
    EXPECT_EQ(subPath, c.subPath) << c.paths;
  }
}

TEST(DownloadSlot, ProxyNoticeZeroFillsTheSlotAndCutsTheHostAt1024) {
  auto slot = std::make_unique<TDownloadSlot>();
  std::memset(slot.get(), 0xAA, sizeof *slot);
  std::string host(1030, 'h');
  // The host cycles through the alphabet, so a copy shifted by anything short of 26 bytes would
  // not match.
  for (size_t i = 0; i < host.size(); ++i) host[i] = static_cast<char>('a' + i % 26);
  WriteProxyNotice(*slot, host, 8080);

  const auto* bytes = reinterpret_cast<const unsigned char*>(slot.get());
  EXPECT_EQ(std::memcmp(bytes, "\x90\x1f\x00\x00", 4), 0);  // 8080 little-endian
  for (int i = 4; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(std::memcmp(bytes + 16, host.data(), 1024), 0);
  // Every byte after the 1024 host bytes is zero, including where the host's last six characters
  // would have gone.
  for (int i = 16 + 1024; i < kSlotSize; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;

  TProxyNotice notice = ReadProxyNotice(*slot);
  EXPECT_EQ(notice.Port, 8080);
  EXPECT_EQ(notice.Host, host.substr(0, 1024));

  // An empty host with port 0 leaves the whole slot zero, so nothing of the earlier notice
  // survives.
  WriteProxyNotice(*slot, "", 0);
  for (int i = 0; i < kSlotSize; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(DownloadSlot, WrittenRequestReadsBackAndClearsOldText) {
  auto slot = std::make_unique<TDownloadSlot>();
  // The 'x' fill is old text that the write has to clear.
  std::memset(slot.get(), 'x', sizeof *slot);
  TDownloadRequest request;
  request.Client = 42;
  request.Flags = 9;
  request.URL = "http://127.0.0.1:8000/a.bin";
  request.Destination = "C:\\dl\\a.bin";
  request.Info = "One|Two|A file|0|12|0";
  request.VeskPath = "C:\\Host";
  request.SubPath = "Sub::Deeper";
  std::string error;
  ASSERT_TRUE(WriteRequest(*slot, request, error)) << error;
  TDownloadRequest back = ReadRequest(*slot);
  EXPECT_EQ(back.Client, 42);
  EXPECT_EQ(back.Flags, 9u);
  EXPECT_EQ(back.URL, request.URL);
  EXPECT_EQ(back.Destination, request.Destination);
  EXPECT_EQ(back.Info, request.Info);
  EXPECT_EQ(back.VeskPath, "C:\\Host");
  EXPECT_EQ(back.SubPath, "Sub::Deeper");
  // This byte, just past the new URL's terminator, held 'x' before the write.
  EXPECT_EQ(slot->URL[request.URL.size() + 1], 0) << "the old text behind the new one is cleared";

  // Without an install path the sub-folder still comes back whole, "::" and all.
  request.VeskPath.clear();
  ASSERT_TRUE(WriteRequest(*slot, request, error)) << error;
  back = ReadRequest(*slot);
  EXPECT_EQ(back.VeskPath, "");
  // A plain "Sub::Deeper" in Paths would split at its "::" under the rules tested above, yet it
  // still reads back whole.
  EXPECT_EQ(back.SubPath, "Sub::Deeper");
}

TEST(DownloadSlot, RequestThatDoesNotFitIsRefusedAndLeavesTheSlot) {
  auto slot = std::make_unique<TDownloadSlot>();
  std::memset(slot.get(), 'x', sizeof *slot);
  TDownloadRequest fits;
  // A 1024-character URL fits with room for its zero, so 1025 is the first refused length.
  fits.URL = std::string(1024, 'u');
  std::string error;
  EXPECT_TRUE(WriteRequest(*slot, fits, error));

  // The slot is refilled so that the untouched check below compares against known bytes.
  std::memset(slot.get(), 'x', sizeof *slot);
  struct Case {
    const char* what;
    TDownloadRequest request;
  };
  Case refused[6];
  refused[0] = {"URL", {}};
  refused[0].request.URL = std::string(1025, 'u');
  refused[1] = {"destination", {}};
  refused[1].request.Destination = std::string(1025, 'd');
  refused[2] = {"info text", {}};
  // An embedded zero would cut the text short on reading, so it is refused.
  refused[2].request.Info = std::string("a\0b", 3);
  refused[3] = {"install path", {}};
  refused[3].request.VeskPath = std::string(1000, 'v');
  refused[3].request.SubPath = std::string(23, 's');  // 1000 + 2 + 23 = 1025
  // Install paths that the reader would split elsewhere: "C:" "::" "Sub" reads as "C" and ":Sub".
  refused[4] = {"install path", {}};
  refused[4].request.VeskPath = "C:";
  refused[4].request.SubPath = "Sub";
  refused[5] = {"install path", {}};
  // A "::" inside the install path itself would move the split into it. This case has no sub-path
  // at all.
  refused[5].request.VeskPath = "C:\\a::b";
  for (const Case& c : refused) {
    error.clear();
    EXPECT_FALSE(WriteRequest(*slot, c.request, error)) << c.what;
    // The error begins with the name of the field that does not fit.
    EXPECT_EQ(error.rfind(c.what, 0), 0u) << error;
    // 0x78787878 is Client as read from the 'x' fill, so any write to Client before the refusal
    // would change it.
    EXPECT_EQ(slot->Client, 0x78787878) << c.what << ": the slot is untouched";
  }
}

}  // namespace
