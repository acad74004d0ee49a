// The real engine library writing to a drive that fills up: downloads and installs end as
// failures, never as success, and an install leaves the target as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineDllFixture.h"
#include "FullDrive.h"
#include "ZipBuilder.h"
#include "base/KernelHandles.h"

namespace {

class EngineFullDrive : public EngineDll {
protected:
  void SetUp() override {
    EngineDll::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    if (!FindFullDrive(drive_, why)) GTEST_SKIP() << why;
    free_ = FreeBytes(drive_);
    ASSERT_GT(free_, 1u << 20) << "the drive is not empty: an earlier test left files on it";
    work_ = drive_ + "engine-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(work_.c_str(), nullptr)) << work_;
    work_ += "\\";
  }

  void TearDown() override {
    if (!work_.empty()) {
      RemoveTree(work_);
      EXPECT_FALSE(Exists(work_)) << "left on the small drive: " << work_;
    }
    EngineDll::TearDown();
  }

  // The end value of the install of file below target, a folder of the small drive.
  int32_t InstallToEnd(const std::string& target, const std::string& file) {
    EngineSetInstallPath(engine_, work_);
    return EngineDll::InstallToEnd(target, file);
  }

  std::string drive_, work_;
  uint64_t free_ = 0;
};

TEST_F(EngineFullDrive, DownloadThatDoesNotFitEndsAsAFailure) {
  // The drive takes a small file: a failure below is the full drive's, not a drive refusing all.
  EXPECT_EQ(Fetch(Url("/file?size=100000"), work_ + "small.bin"), 1);
  std::string data;
  ASSERT_TRUE(ReadWholeFile(work_ + "small.bin", data));
  EXPECT_TRUE(data == Pattern(100000));

  const uint64_t size = free_ * 2;
  EXPECT_EQ(Fetch(Url("/file?size=" + std::to_string(size)), work_ + "big.bin"), 0);
  int32_t ends = 0;
  for (const TRecord& r : Records) ends += r.Event == kEventTransferEnd;
  EXPECT_EQ(ends, 1);
  // The file is the manager's to delete; it holds no more than the drive took.
  ASSERT_TRUE(ReadWholeFile(work_ + "big.bin", data));
  EXPECT_LT(data.size(), size);
  EXPECT_TRUE(data == Pattern(data.size())) << "what was written is the start of the reply";
}

TEST_F(EngineFullDrive, InstallThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
  EXPECT_EQ(InstallToEnd("pkg", EngineFixturePath("large.zip")), 0);
  const std::string why = EngineGetInstallError(engine_);
  // readme.txt (20 bytes) and big/zeros.bin (16 MiB), against what the drive has free.
  EXPECT_NE(why.find("The package needs 16777236 bytes on the drive of " + work_ + "pkg\\, and only "),
            std::string::npos)
      << why;
  EXPECT_FALSE(Exists(work_ + "pkg")) << "not even the target folder is made";
  EXPECT_GT(FreeBytes(drive_), free_ - (1u << 20));

  // The drive itself still takes a package that fits.
  std::string data;
  EXPECT_EQ(InstallToEnd("small", EngineFixturePath("normal.zip")), 1);
  ASSERT_TRUE(ReadWholeFile(work_ + "small\\data\\pattern.bin", data));
  EXPECT_TRUE(data == Pattern(200000));
}

TEST_F(EngineFullDrive, DriveThatFillsUpMidwayLeavesTheEarlierInstallAsItWas) {
  // An earlier install on the drive, then a filler that leaves 1 MiB free.
  ASSERT_TRUE(CreateDirectoryA((work_ + "app").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((work_ + "app\\many").c_str(), nullptr));
  std::vector<std::string> earlier = {"app\\readme.txt", "app\\many\\f000.txt"};
  for (const std::string& name : earlier) {
    UniqueFile file(CreateFileA((work_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && WriteFile(file.Get(), "earlier", 7, &written, nullptr));
  }
  ASSERT_TRUE(FillDrive(drive_, work_ + "filler.bin", 1u << 20));
  const uint64_t freeBefore = FreeBytes(drive_);
  ASSERT_LT(freeBefore, 2u << 20);
  // 600 entries of a few bytes: their declared sizes fit easily, but each file takes a whole
  // page of the drive, so the drive fills up while they are written.
  std::vector<TZipFile> files = {{"readme.txt", "new readme", 8}};
  for (int i = 0; i < 600; ++i) {
    char name[32];
    snprintf(name, sizeof name, "many/f%03d.txt", i);
    files.push_back({name, "new " + std::to_string(i), 0});
  }
  const std::string package = folder_ + "many.zip";
  {
    const std::string zip = BuildZip(files);
    UniqueFile file(CreateFileA(package.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && WriteFile(file.Get(), zip.data(), static_cast<DWORD>(zip.size()), &written, nullptr));
  }
  const auto before = TreeSnapshot(std::wstring(work_.begin(), work_.end()) + L"app\\");

  EXPECT_EQ(InstallToEnd("app", package), 0);
  const std::string why = EngineGetInstallError(engine_);
  EXPECT_NE(why.find("Cannot write " + work_ + "app\\many\\f"), std::string::npos) << why;
  EXPECT_NE(why.find("(error 112)"), std::string::npos) << "the drive is full: " << why;
  EXPECT_EQ(TreeSnapshot(std::wstring(work_.begin(), work_.end()) + L"app\\"), before);
  EXPECT_GE(FreeBytes(drive_), freeBefore) << "every staged file is deleted";
}

}  // namespace
