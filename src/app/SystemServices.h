// The system services the main window's logic uses: clock, dialogs, files, clipboard, shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/DialogTypes.h"

// The multimedia timer's millisecond count; it wraps after 2^32 ms.
class IClock {
public:
  virtual ~IClock() = default;
  virtual uint32_t Now() = 0;
  // The local date and time as days since 30 December 1899, the time of day as the fraction.
  virtual double LocalDateTime() = 0;
};

// Modal message dialogs. While one is open, posted messages, client requests and engine events
// are still handled: callers hold no reference to changing state across the call.
class IUserDialogs {
public:
  virtual ~IUserDialogs() = default;
  virtual int32_t MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
};

class IFileSystem {
public:
  virtual ~IFileSystem() = default;
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
  // Creates a folder with any missing parent folders.
  virtual bool CreateFolders(const std::string& path) = 0;
  // The first line of a file as the download service's error reply (bounded read); false when
  // the file cannot be read or is empty.
  virtual bool ReadReplyLine(const std::string& path, std::string& line) = 0;
  // The "FileVersion" text of a file's version resource, empty when it has none.
  virtual std::string FileVersion(const std::string& path) = 0;
  // The system's temporary folder with a trailing backslash, empty when there is none.
  virtual std::string TempDir() = 0;
  // A whole file of at most maxBytes; false when it cannot be read or is bigger.
  virtual bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& contents) = 0;
};

class IClipboard {
public:
  virtual ~IClipboard() = default;
  // False when the clipboard could not take the text (another program holds it).
  virtual bool CopyText(const std::string& text) = 0;
};

// Starting the installer program and waiting.
class IProgramShell {
public:
  virtual ~IProgramShell() = default;
  // Opens the file with the shell, with the parameter text; false when it could not be started.
  virtual bool StartProgram(const std::string& file, const std::string& parameters) = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
};
