// The logic's file services on Windows, on real files in a folder of the test's own.
#include "app/SystemAdapters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class WindowsFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "vesk_files_test_" + std::to_string(GetCurrentProcessId());
  }
  void TearDown() override {
    for (const char* name : {"\\a\\b\\one.txt", "\\a\\b\\two.txt"}) ::DeleteFileA((folder_ + name).c_str());
    RemoveDirectoryA((folder_ + "\\a\\b").c_str());
    RemoveDirectoryA((folder_ + "\\a").c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  std::string folder_;
  TWindowsFiles files;
};

TEST_F(WindowsFiles, CreatesFoldersThenMovesAndDeletesFiles) {
  const std::string sub = folder_ + "\\a\\b\\";
  ASSERT_TRUE(files.CreateFolders(sub));
  EXPECT_TRUE(files.CreateFolders(sub)) << "folders that exist are fine";
  const std::string one = sub + "one.txt", two = sub + "two.txt";
  std::ofstream(one) << "ERRCODE=503&ERRMSG=Busy\r\nsecond line";
  ASSERT_TRUE(files.FileExists(one));
  EXPECT_FALSE(files.FileExists(sub)) << "a folder is no file";

  std::string line;
  ASSERT_TRUE(files.ReadReplyLine(one, line));
  EXPECT_EQ(line, "ERRCODE=503&ERRMSG=Busy");

  ASSERT_TRUE(files.MoveFile(one, two));
  EXPECT_FALSE(files.FileExists(one));
  EXPECT_TRUE(files.FileExists(two));
  EXPECT_FALSE(files.MoveFile(one, two)) << "nothing to move";

  ASSERT_TRUE(files.DeleteFile(two));
  EXPECT_FALSE(files.FileExists(two));
  EXPECT_FALSE(files.DeleteFile(two)) << "nothing to delete";
}

}  // namespace
