// The Windows file services of the main window: deleting and moving files.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "app/SystemAdapters.h"

namespace {

TEST(WindowsFiles, DeleteAndMove) {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof(temp), temp);
  const std::string base = std::string(temp) + "VeskFilesTest-" + std::to_string(GetCurrentProcessId());
  const std::string file = base + ".a", moved = base + ".b";
  std::ofstream(file) << "data";
  TWindowsFiles files;
  ASSERT_TRUE(files.FileExists(file));
  EXPECT_TRUE(files.MoveFile(file, moved));
  EXPECT_FALSE(files.FileExists(file));
  EXPECT_TRUE(files.FileExists(moved));
  EXPECT_FALSE(files.MoveFile(file, moved));  // nothing to move
  EXPECT_TRUE(files.DeleteFile(moved));
  EXPECT_FALSE(files.FileExists(moved));
  EXPECT_FALSE(files.DeleteFile(moved));
}

}  // namespace
