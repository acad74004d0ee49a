// Test processes: started inside a job that kills them all, fed on stdin, read line by line.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Closing job_, the one handle this object holds, ends every process in the job, because the job's
// extended limits carry JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE. If the job cannot be made or set up,
// the test fails but the object is still built.
TJob::TJob() : job_(CreateJobObjectA(nullptr, nullptr)) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job_ || !SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &info, sizeof info))
    ADD_FAILURE() << "cannot make a job object, error " << GetLastError();
}

// Only paths that start with '/' change, so "/build/host.exe" becomes "Z:\build\host.exe".
// Relative paths, Windows paths and "" come back as given.
std::string WindowsPath(const std::string& unixPath) {
  if (unixPath.empty() || unixPath[0] != '/') return unixPath;
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// The state that the reader thread and TChild share, all of it guarded by mutex. taken runs
// alongside lines with one flag per line, so Expect hands out each line once while Count and Lines
// still see it. ended is set once reading from the pipe stops.
struct TChild::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  std::vector<bool> taken;
  std::string partial;
  bool ended = false;
};

TChild::TChild(TJob& job, const std::string& exe, const std::string& args) : shared_(std::make_shared<Shared>()) {
  // The name is whatever follows the last slash or backslash. With neither, npos + 1 wraps to 0
  // and the whole exe is kept.
  name_ = exe.substr(exe.find_last_of("\\/") + 1);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
  // Both pipes are made inheritable so the child can receive its ends through the startup handles.
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&inRead, &inWrite, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe failed, error " << GetLastError();
    return;
  }
  UniqueKernelHandle childOut(outWrite), childIn(inRead), output(outRead);
  input_.Reset(inWrite);
  // The parent's ends are not inherited. If the child held a copy of inWrite, it would never see
  // the end of its input when input_ closes.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  // stderr shares the stdout pipe, so both streams land in lines in the order they were written.
  startup.hStdError = outWrite;
  // Only exe is quoted here; args go in exactly as the caller gave them.
  std::string commandLine = "\"" + exe + "\" " + args;
  // CreateProcessA takes a non-const command line, so it gets a writable, zero-terminated copy.
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so nothing it starts can escape the job.
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                      &info)) {
    ADD_FAILURE() << "cannot start " << commandLine << ", error " << GetLastError();
    return;
  }
  process_.Reset(info.hProcess);
  UniqueKernelHandle thread(info.hThread);
  // If the assignment fails, the process is still resumed, and it runs outside the job.
  if (!AssignProcessToJobObject(job.Get(), info.hProcess))
    ADD_FAILURE() << "cannot put " << name_ << " in the job, error " << GetLastError();
  ResumeThread(info.hThread);

  // The reader owns its end of the pipe and the shared lines; it outlives this object if the
  // process is slow to let go of the pipe.
  std::thread([shared = shared_, pipe = output.Release()] {
    UniqueKernelHandle owned(pipe);
    char chunk[4096];
    DWORD got = 0;
    // The loop stops on a failed read or a zero-byte read. That happens once every write end is
    // closed, which is the child's end, since the parent's copy in childOut went when the
    // constructor returned.
    while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->partial.append(chunk, got);
      size_t end;
      // Each complete line moves from partial to lines with a trailing '\r' dropped. For example,
      // "ok\r\nre" yields the line "ok" and leaves "re" waiting for its newline. Text with no
      // final newline stays in partial.
      while ((end = shared->partial.find('\n')) != std::string::npos) {
        std::string line = shared->partial.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        shared->lines.push_back(line);
        shared->taken.push_back(false);
        shared->partial.erase(0, end + 1);
      }
      shared->changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->ended = true;
    shared->changed.notify_all();
  }).detach();
}

TChild::~TChild() {
  // Only a process that is still running is ended, with exit code 99, and it is waited for up to 5
  // s.
  if (process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.Get(), 99);
    WaitForSingleObject(process_.Get(), 5000);
  }
}

void TChild::Send(const std::string& line) {
  std::string text = line + "\n";
  DWORD written = 0;
  if (!input_ || !WriteFile(input_.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
    ADD_FAILURE() << "cannot write to " << name_ << ": " << line;
}

std::string TChild::Expect(const std::string& prefix, DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  std::string found;
  // take returns true on a match or once output has ended, so wait_for stops at the end of output
  // instead of sitting out the whole timeout. The earliest untaken matching line wins.
  auto take = [&] {
    for (size_t i = 0; i < shared_->lines.size(); ++i) {
      if (!shared_->taken[i] && shared_->lines[i].compare(0, prefix.size(), prefix) == 0) {
        shared_->taken[i] = true;
        found = shared_->lines[i];
        return true;
      }
    }
    return shared_->ended;
  };
  shared_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), take);
  // An empty result means a timeout or an end of output with no match. The failure lists every
  // line, taken or not.
  if (found.empty()) {
    std::string all;
    for (const std::string& line : shared_->lines) all += "  " + line + "\n";
    ADD_FAILURE() << name_ << ": no line starting with \"" << prefix << "\"" << (shared_->ended ? " (it ended)" : "")
                  << "; output:\n" << all;
  }
  return found;
}

std::string TChild::Command(const std::string& line, DWORD timeoutMs) {
  Send(line);
  // The awaited line is "done " plus the command's first word, so "connect 123" waits for "done
  // connect".
  return Expect("done " + line.substr(0, line.find(' ')), timeoutMs);
}

// Taken lines count too, so a line already handed out by Expect is still included.
int TChild::Count(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  int count = 0;
  for (const std::string& line : shared_->lines)
    if (line.compare(0, prefix.size(), prefix) == 0) ++count;
  return count;
}

std::vector<std::string> TChild::Lines() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->lines;
}

std::string TChild::Output() const {
  std::string all;
  for (const std::string& line : Lines()) all += line + "\n";
  return all;
}

int TChild::WaitExit(DWORD timeoutMs) {
  if (!process_ || WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_.Get(), &code);
  // Let the reader take the last lines.
  std::unique_lock<std::mutex> lock(shared_->mutex);
  // Waits up to 2 s for the reader to reach the end of the pipe. The exit code is returned even if
  // it doesn't get there.
  shared_->changed.wait_for(lock, std::chrono::milliseconds(2000), [&] { return shared_->ended; });
  return static_cast<int>(code);
}

// The key must start the line or follow a space or tab, and the value runs to the next space or
// tab. For example, "xwnd=1 wnd=2" with key "wnd" skips the match after 'x' and returns "2".
std::string Field(const std::string& line, const std::string& key) {
  std::string marker = key + "=";
  size_t at = 0;
  while ((at = line.find(marker, at)) != std::string::npos) {
    if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') {
      size_t start = at + marker.size();
      size_t end = line.find_first_of(" \t", start);
      return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    at += marker.size();
  }
  return "";
}
