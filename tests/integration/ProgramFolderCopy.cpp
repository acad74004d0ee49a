// A private program folder for a process test.
#include "ProgramFolderCopy.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "ChildProcess.h"

void MakeProgramFolderCopy(const std::string& name, std::string& folder) {
  char temp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathA(sizeof(temp), temp), 0u);
  // GetTempPathA's result ends in a backslash, so with temp "C:\Temp\", name "VeskQueueProcess"
  // and pid 42 the folder is "C:\Temp\VeskQueueProcess-42\".
  folder = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
  // Anything left by an earlier run with the same pid is removed first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The fatal failure of this ASSERT ends only this helper, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(CopyFileA(WindowsPath(VESK_MANAGER_EXE).c_str(), (folder + "VeskDownloadManager.exe").c_str(), FALSE))
      << GetLastError();
  ASSERT_TRUE(CopyFileA(WindowsPath(VESK_ENGINE_DLL).c_str(), (folder + "VeskDownload.dll").c_str(), FALSE))
      << GetLastError();
}
