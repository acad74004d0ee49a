// TSharedMemory: size before name, opening an existing mapping, and the two failures.
#include "link/SharedMemory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/Exception.h"
#include "base/KernelHandles.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The process id keeps names apart between test processes that run at once, and each test passes
// its own word.
std::string UniqueName(const char* what) {
  return std::string("VeskLinkTest_") + what + "_" + std::to_string(GetCurrentProcessId());
}

// Bytes the system actually mapped for a view: its pages.
SIZE_T MappedBytes(const void* view) {
  // RegionSize covers the pages from the view's start with the same attributes; with 4096-byte
  // pages, 8240 bytes take 3 pages, since 8240 is 2 × 4096 plus 48.
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(view, &info, sizeof info);
  return info.RegionSize;
}

TEST(SharedMemory, FreshComponentHasDefaultSizeAndNothingMapped) {
  TSharedMemory memory;
  // 255 bytes is the size a mapping gets when SetSize is never called.
  EXPECT_EQ(memory.Size(), 255);
  EXPECT_EQ(memory.Handle(), "");
  EXPECT_EQ(memory.MapHandle(), nullptr);
  EXPECT_EQ(memory.View(), nullptr);
}

TEST(SharedMemory, SizeSetBeforeTheNameIsMapped) {
  TSharedMemory memory;
  memory.SetSize(8240);
  memory.SetHandle(UniqueName("size"));
  ASSERT_NE(memory.View(), nullptr);
  EXPECT_NE(memory.MapHandle(), nullptr);
  EXPECT_EQ(memory.Handle(), UniqueName("size"));
  EXPECT_EQ(MappedBytes(memory.View()), 3u * 4096);
  auto* bytes = static_cast<unsigned char*>(memory.View());
  bytes[8239] = 0x5A;  // the last byte is there and writable
  EXPECT_EQ(bytes[0], 0) << "a new mapping starts zeroed";
}

TEST(SharedMemory, SizeSetAfterTheNameWaitsForTheNextName) {
  TSharedMemory memory;
  memory.SetHandle(UniqueName("late1"));
  // Changing the size does not remap the current name; the 255-byte mapping still occupies one
  // page.
  memory.SetSize(8240);
  EXPECT_EQ(MappedBytes(memory.View()), 4096u) << "still the 255 bytes of the first mapping";
  memory.SetHandle(UniqueName("late2"));
  EXPECT_EQ(MappedBytes(memory.View()), 3u * 4096);
}

TEST(SharedMemory, SameNameAgainOpensNothing) {
  TSharedMemory memory;
  memory.SetHandle(UniqueName("same"));
  HANDLE mapping = memory.MapHandle();
  void* view = memory.View();
  memory.SetHandle(UniqueName("same"));
  EXPECT_EQ(memory.MapHandle(), mapping);
  EXPECT_EQ(memory.View(), view);
}

TEST(SharedMemory, ExistingMappingIsOpenedAndShared) {
  TSharedMemory creator, opener;
  creator.SetSize(8240);
  creator.SetHandle(UniqueName("shared"));
  std::memcpy(creator.View(), "hello", 6);
  // Smaller than the creator's size: the existing mapping keeps its size, Size bytes are mapped.
  opener.SetSize(4096);
  opener.SetHandle(UniqueName("shared"));
  ASSERT_NE(opener.View(), nullptr);
  // Two views of one mapping lie at different addresses but share memory, so writes through either
  // are seen through the other.
  EXPECT_NE(opener.View(), creator.View());
  EXPECT_STREQ(static_cast<const char*>(opener.View()), "hello");
  std::memcpy(opener.View(), "back", 5);
  EXPECT_STREQ(static_cast<const char*>(creator.View()), "back");
}

TEST(SharedMemory, NewNameReleasesTheOldMapping) {
  TSharedMemory memory;
  memory.SetHandle(UniqueName("old"));
  memory.SetHandle(UniqueName("new"));
  // Nobody else held the old mapping, so it is gone.
  UniqueKernelHandle old(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, UniqueName("old").c_str()));
  EXPECT_EQ(old.Get(), nullptr);
}

TEST(SharedMemory, NameTakenByAnotherKindOfObjectFailsToCreate) {
  std::string name = UniqueName("event");
  // An event holding the name makes CreateFileMapping fail with ERROR_INVALID_HANDLE, the error
  // the Exception message carries.
  UniqueKernelHandle event(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(event);
  TSharedMemory memory;
  memory.SetSize(8240);
  EXPECT_THAT([&] { memory.SetHandle(name); },
              ThrowsMessage<Exception>(
                  StrEq("CreateFileMapping failed with error code " + std::to_string(ERROR_INVALID_HANDLE))));
  EXPECT_EQ(memory.Handle(), name) << "the name is stored before the failure";
  EXPECT_EQ(memory.MapHandle(), nullptr);
  EXPECT_EQ(memory.View(), nullptr);
}

TEST(SharedMemory, ExistingMappingSmallerThanSizeFailsToMap) {
  std::string name = UniqueName("small");
  // CreateFileMapping opens an existing mapping at its own 100 bytes, so the 8240-byte view cannot
  // be mapped and MapViewOfFile reports access denied.
  UniqueKernelHandle small(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, 100, name.c_str()));
  ASSERT_TRUE(small);
  TSharedMemory memory;
  memory.SetSize(8240);
  EXPECT_THAT([&] { memory.SetHandle(name); },
              ThrowsMessage<Exception>(
                  StrEq("MapViewOfFile failed with error code " + std::to_string(ERROR_ACCESS_DENIED))));
  EXPECT_NE(memory.MapHandle(), nullptr) << "the mapping stays open until the component goes";
  EXPECT_EQ(memory.View(), nullptr);
}

TEST(SharedMemory, UnnamedComponentReleasesNothing) {
  auto memory = std::make_unique<TSharedMemory>();
  // Size set but no name: nothing was mapped, and destroying the component must still not throw.
  memory->SetSize(1);
  EXPECT_NO_THROW(memory.reset());
}

}  // namespace
