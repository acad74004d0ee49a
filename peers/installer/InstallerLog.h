// The installer's log: one file beside the package, written afresh each run, one line per step.
#pragma once

#include <string>

#include "base/KernelHandles.h"

class TInstallerLog {
public:
  // An empty file name keeps no log.
  explicit TInstallerLog(std::string fileName) : fileName_(std::move(fileName)) {}

  // Appends a time-stamped line; false when the log cannot be written (the installer goes on:
  // the exit code still tells the outcome).
  bool Write(const std::string& line);
  const std::string& FileName() const { return fileName_; }

private:
  std::string fileName_;
  UniqueFile file_;
  bool failed_ = false;
};

// The text of a system error code, without the closing line break, with the code in decimal.
std::string SystemErrorText(unsigned long code);
