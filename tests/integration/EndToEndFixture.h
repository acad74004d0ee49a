// The fixture of the end-to-end tests: a program folder per test, the loopback service, the
// registry state the manager reads, and the processes of a test in one job.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "ManagerWindow.h"

inline const char kIdleTitle[] = "Orbalune Download Manager";
inline constexpr DWORD kWaitMs = 15000;

// Byte i of every file the loopback service makes: B[i % 65521], B[j] = ((j * 7) ^ (j >> 8)) & 0xFF.
std::string Pattern(size_t size);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void DeleteTree(const std::string& folder);
// Every value below a registry key, one entry each: subkey path and name, type and bytes.
void DumpKey(HKEY root, const std::string& path, std::map<std::string, std::string>& out);
void SetValue(const std::string& key, const char* name, const std::string& text);
void SetValue(const std::string& key, const char* name, DWORD number);
// A value of the liveness stamp, 12345 when it cannot be read.
int32_t StampValue(const char* name);
// Waits until done() holds; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = kWaitMs);

extern const char kProgramKey[];
extern const std::string kClientExe;
extern const std::string kLinkTestClient;
extern const std::string kArtifacts;

class EndToEnd : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Each test starts from a prefix without a saved queue, settings, stamp or engine account.
  static void ResetRegistry();
  // Closes a running manager; one that does not end in time is ended by force.
  void EndManager();
  // A program folder of this test: the program and, unless left out, the engine library.
  std::string MakeProgramFolder(bool withEngine);
  std::string Url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }
  TChild& Start(const std::string& exe, const std::string& args);
  // veskclient with a request for url into dest.
  TChild& Request(const std::string& url, const std::string& dest, const std::string& info,
                  const std::string& more = "");
  // veskclient that starts the manager with "-HANDLE" and prints its notices until it goes.
  TChild& Listener(const std::string& exe);
  TManagerWindow Manager();
  // Waits until the window shows what done() looks for; the state seen last comes back.
  TWindowState WaitForWindow(const TManagerWindow& manager, bool withRows,
                             const std::function<bool(const TWindowState&)>& done);
  HWND WaitForDialog(DWORD processId, const std::string& text);

  TJob job_;  // declared first: it closes last and takes anything still running with it
  std::deque<std::unique_ptr<TChild>> processes_;
  int port_ = 0;
  std::string work_;
};
