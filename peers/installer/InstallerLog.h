// The installer's log: one file beside the package, written afresh each run, one line per step,
// in UTF-8.
#pragma once

#include <string>

#include "WideText.h"
#include "base/KernelHandles.h"

class TInstallerLog {
public:
  // An empty file name keeps no log.
  explicit TInstallerLog(std::wstring fileName) : fileName_(std::move(fileName)) {}

  // Appends a time-stamped line (UTF-8); false when the log cannot be written (the installer
  // goes on: the exit code still tells the outcome).
  bool Write(const std::string& line);
  const std::wstring& FileName() const { return fileName_; }

private:
  std::wstring fileName_;
  UniqueFile file_;
  bool failed_ = false;
};
