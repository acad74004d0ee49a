// The link across real processes: a test host with the link object, test clients and veskclient.
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "link/DownloadSlot.h"

namespace {

const std::string kHostExe = WindowsPath(VESK_LINK_TEST_HOST);
const std::string kClientExe = WindowsPath(VESK_LINK_TEST_CLIENT);
const std::string kVeskClientExe = WindowsPath(VESK_CLIENT_EXE);

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, '\t')) parts.push_back(part);
  return parts;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool BlockExists(uint32_t number) {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, BlockName(number).c_str());
  if (mapping) CloseHandle(mapping);
  return mapping != nullptr;
}

class LinkProcesses : public ::testing::Test {
protected:
  struct Process {
    std::unique_ptr<TChild> child;
    std::string wnd;  // its window, from its "ready" line
    TChild* operator->() { return child.get(); }
  };

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    stampKey_ = "Software\\Tarvenic\\Shared\\VeskLinkTests\\" + std::to_string(GetCurrentProcessId()) + "\\" +
                info->name();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    tempPrefix_ = std::string(temp) + "vesklink_" + std::to_string(GetCurrentProcessId()) + "_" + info->name();
  }

  void TearDown() override {
    processes_.clear();
    RegDeleteTreeA(HKEY_CURRENT_USER, stampKey_.c_str());
    for (const std::string& file : files_) DeleteFileA(file.c_str());
  }

  Process& Start(const std::string& exe, const std::string& args) {
    Process process{std::make_unique<TChild>(job_, exe, args), ""};
    std::string ready = process->Expect("ready");
    process.wnd = Field(ready, "wnd");
    processes_.push_back(std::move(process));
    return processes_.back();
  }

  Process& StartHost(const std::string& options = "") {
    return Start(kHostExe, "--stamp-key \"" + stampKey_ + "\" " + options);
  }

  Process& StartClient(const std::string& name, const std::string& options = "") {
    return Start(kClientExe, "--name " + name + " " + options);
  }

  // Connects a client and returns its number.
  std::string Connect(Process& client, Process& host) {
    client->Command("connect " + host.wnd);
    return Field(client->Expect("connected"), "lparam");
  }

  std::string TempFile(const std::string& what) {
    files_.push_back(tempPrefix_ + "_" + what);
    DeleteFileA(files_.back().c_str());
    return files_.back();
  }

  TJob job_;  // declared first: it closes last and takes anything still running with it
  std::deque<Process> processes_;  // a deque keeps references to its elements valid as it grows
  std::vector<std::string> files_;
  std::string stampKey_;
  std::string tempPrefix_;
};

TEST_F(LinkProcesses, ClientsAreNumberedFromOneAndNumbersAreNeverReused) {
  Process& host = StartHost();
  Process& a = StartClient("A");
  Process& b = StartClient("B");

  a->Command("connect " + host.wnd);
  std::string connected = a->Expect("connected");
  EXPECT_EQ(Field(connected, "wparam"), host.wnd);
  EXPECT_EQ(Field(connected, "lparam"), "1");
  EXPECT_EQ(Field(connected, "block"), "VeskDownloadSharedMemoryFile1.mem");
  EXPECT_EQ(host->Expect("connect wnd=" + a.wnd), "connect wnd=" + a.wnd + " clients=1 next=2");

  a->Command("disconnect " + host.wnd);
  EXPECT_EQ(host->Expect("disconnect"), "disconnect wnd=" + a.wnd + " clients=0");

  EXPECT_EQ(Connect(b, host), "2");
  EXPECT_EQ(Connect(a, host), "3");
  EXPECT_EQ(host->Command("clients"), "done clients count=2 next=4 list=" + b.wnd + ":2," + a.wnd + ":3");
}

}  // namespace
