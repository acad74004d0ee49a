// The Windows side of the logic's files and clock, on real files under Wine.
#include "app/SystemAdapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "app/UpdateCheck.h"

namespace {

// Fixture giving each test its own folder under the system temporary folder, named with the
// process id so that separate runs of the suite do not share files.
class WindowsFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // TempDir ends in a backslash, as the test below checks, so names join by plain concatenation;
    // the trailing backslash here does the same for names inside this folder.
    folder_ = files_.TempDir() + "veskfiles_" + std::to_string(GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(files_.CreateFolders(folder_ + "sub\\"));
  }
  void TearDown() override {
    // Deletes every name any test may leave behind and ignores failures for files already gone;
    // the files must go first because RemoveDirectoryA removes only empty folders, sub before its
    // parent.
    for (const char* name : {"a.txt", "b.txt", "big.txt", "sub\\c.txt"}) ::DeleteFileA((folder_ + name).c_str());
    RemoveDirectoryA((folder_ + "sub").c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps "\r\n" exactly as given, so the text read back matches byte for byte; the
    // temporary stream is flushed and closed at the end of the statement.
    std::ofstream(folder_ + name, std::ios::binary) << text;
  }

  TWindowsFiles files_;
  std::string folder_;
};

TEST_F(WindowsFiles, DeleteMoveAndReadRealFiles) {
  std::string temp = files_.TempDir();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');

  Write("a.txt", "VESKDOWNLOAD.DLL=1.0\r\n");
  std::string text;
  EXPECT_TRUE(files_.ReadSmallFile(folder_ + "a.txt", 64, text));
  EXPECT_EQ(text, "VESKDOWNLOAD.DLL=1.0\r\n");
  EXPECT_FALSE(files_.ReadSmallFile(folder_ + "a.txt", 5, text));  // bigger than allowed
  EXPECT_FALSE(files_.ReadSmallFile(folder_ + "missing.txt", 64, text));
  Write("big.txt", "");
  // An empty file still reads as success, with empty text.
  EXPECT_TRUE(files_.ReadSmallFile(folder_ + "big.txt", 64, text));
  EXPECT_EQ(text, "");

  EXPECT_TRUE(files_.RenameFile(folder_ + "a.txt", folder_ + "sub\\c.txt"));
  EXPECT_FALSE(files_.FileExists(folder_ + "a.txt"));
  EXPECT_TRUE(files_.FileExists(folder_ + "sub\\c.txt"));
  Write("b.txt", "b");
  EXPECT_FALSE(files_.RenameFile(folder_ + "b.txt", folder_ + "sub\\c.txt"));  // never over another file
  EXPECT_TRUE(files_.RemoveFile(folder_ + "sub\\c.txt"));
  EXPECT_FALSE(files_.FileExists(folder_ + "sub\\c.txt"));
  EXPECT_FALSE(files_.RemoveFile(folder_ + "sub\\c.txt"));
  EXPECT_FALSE(files_.FileExists(folder_ + "sub"));  // a folder is no file
}

TEST(SystemClock, LocalDateTimeIsTodaysDayCount) {
  TSystemClock clock;
  SYSTEMTIME before;
  GetLocalTime(&before);
  double now = clock.LocalDateTime();
  double day = DateTimeFromParts(before.wYear, before.wMonth, before.wDay, 0, 0, 0, 0);
  // The same day, unless midnight passed in between.
  EXPECT_GE(now, day);
  EXPECT_LT(now, day + 2);
  // The floor catches a clock that returns zero or a small count instead of the current day.
  EXPECT_GT(now, 44000.0);
}

}  // namespace
