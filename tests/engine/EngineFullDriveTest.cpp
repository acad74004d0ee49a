// The real engine library writing to a drive that fills up: downloads and installs end as
// failures, never as success, and an install leaves no file cut short.
#include <gtest/gtest.h>

#include <string>

#include "EngineDllFixture.h"
#include "FullDrive.h"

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

  // The end value of the install of file below target (-1 when no end came).
  int32_t InstallToEnd(const std::string& target, const std::string& file) {
    Records.clear();
    EngineSetInstallPath(engine_, work_);
    const int32_t id = Install(target, file);
    if (id <= 0) return -1;
    Pump([] { return HasEvent(kEventInstallEnd); }, 20000);
    Pump([] { return false; }, 100);
    CheckEvents(id, kEventInstallReset, kEventInstallTotal, kEventInstallProgress, kEventInstallEnd);
    return Records.empty() ? -1 : Records.back().Value;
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

TEST_F(EngineFullDrive, InstallThatDoesNotFitEndsAsAFailureWithoutAPartialFile) {
  EXPECT_EQ(InstallToEnd("pkg", EngineFixturePath("large.zip")), 0);
  const std::string why = EngineGetInstallError(engine_);
  EXPECT_NE(why.find("Cannot write " + work_ + "pkg\\big\\zeros.bin: "), std::string::npos) << why;
  std::string data;
  ASSERT_TRUE(ReadWholeFile(work_ + "pkg\\readme.txt", data)) << "the entry that fits is written";
  EXPECT_EQ(data, "Vesk large package\r\n");
  EXPECT_FALSE(Exists(work_ + "pkg\\big\\zeros.bin")) << "the entry cut short is deleted";
  EXPECT_GT(FreeBytes(drive_), free_ - (1u << 20)) << "the space it took is free again";

  // The drive itself still takes a package that fits.
  EXPECT_EQ(InstallToEnd("small", EngineFixturePath("normal.zip")), 1);
  ASSERT_TRUE(ReadWholeFile(work_ + "small\\data\\pattern.bin", data));
  EXPECT_TRUE(data == Pattern(200000));
}

}  // namespace
