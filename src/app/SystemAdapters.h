// The system services of the main window's logic on Windows: clock, dialogs, files, clipboard,
// shell.
#pragma once

#include <windows.h>

#include "app/SystemServices.h"
#include "ui/Application.h"

class TSystemClock : public IClock {
public:
  uint32_t Now() override;
  double LocalDateTime() override;
};

// Message dialogs owned by a window (or by the application window while it has none).
class TWindowDialogs : public IUserDialogs {
public:
  explicit TWindowDialogs(TApplication& app) : app_(app) {}
  void SetOwner(HWND owner) { owner_ = owner; }
  int32_t MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;

private:
  TApplication& app_;
  HWND owner_ = nullptr;
};

class TWindowsFiles : public IFileSystem {
public:
  bool FileExists(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool CreateFolders(const std::string& path) override;
  bool ReadReplyLine(const std::string& path, std::string& line) override;
  std::string FileVersion(const std::string& path) override;
  std::string TempDir() override;
  bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& contents) override;
};

class TWindowsClipboard : public IClipboard {
public:
  bool CopyText(const std::string& text) override;
};

class TShell : public IProgramShell {
public:
  bool StartProgram(const std::string& file, const std::string& parameters) override;
  void Sleep(uint32_t milliseconds) override;
};

// The full name of the program's own file.
std::string ProgramFileName();
