// Test processes: started inside a job that kills them all, fed on stdin, read line by line.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/KernelHandles.h"

// Every process started in it, and all they start, ends when the job is closed.
class TJob {
public:
  TJob();
  HANDLE Get() const { return job_.Get(); }

private:
  UniqueKernelHandle job_;
};

// A build output given as a Linux path, as Wine's Z: drive sees it.
std::string WindowsPath(const std::string& unixPath);

class TChild {
public:
  static constexpr DWORD kWaitMs = 10000;

  // Starts exe with args (already quoted as needed) in job; a failure fails the test.
  TChild(TJob& job, const std::string& exe, const std::string& args);
  // Ends the process if it still runs.
  ~TChild();
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  bool Started() const { return process_.Valid(); }
  DWORD ProcessId() const { return process_ ? GetProcessId(process_.Get()) : 0; }
  void Send(const std::string& line);
  // The first line not yet taken that starts with prefix; waits for it. On timeout the test
  // fails with the output so far and "" is returned.
  std::string Expect(const std::string& prefix, DWORD timeoutMs = kWaitMs);
  // Sends a command and waits for its "done" line, which it returns.
  std::string Command(const std::string& line, DWORD timeoutMs = kWaitMs);
  // Lines (taken or not) that start with prefix.
  int Count(const std::string& prefix) const;
  std::vector<std::string> Lines() const;
  std::string Output() const;
  // Waits for the process to end; its exit code, or -1 on timeout.
  int WaitExit(DWORD timeoutMs = kWaitMs);

private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  UniqueKernelHandle process_;
  UniqueKernelHandle input_;
  std::string name_;
};

// The value of "key=" in a line of words, or "".
std::string Field(const std::string& line, const std::string& key);
