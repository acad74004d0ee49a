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
#include "base/KernelHandles.h"
#include "base/Registry.h"
#include "link/DownloadSlot.h"
#include "link/LivenessStamp.h"

namespace {

// Build-time paths to the programs under test, turned into Z: paths when they are given as Linux
// paths.
const std::string kHostExe = WindowsPath(VESK_LINK_TEST_HOST);
const std::string kClientExe = WindowsPath(VESK_LINK_TEST_CLIENT);
const std::string kVeskClientExe = WindowsPath(VESK_CLIENT_EXE);

// Splits a host line into its tab-separated fields. std::getline drops a trailing empty field, but
// an empty value such as "veskpath=" survives because its key is present.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, '\t')) parts.push_back(part);
  return parts;
}

// A missing or unreadable file reads as "". Inside this namespace, the name hides the Win32
// ReadFile for unqualified calls.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True while some process holds a mapping under block number's name; opening it for reading is
// enough to tell.
bool BlockExists(uint32_t number) {
  UniqueKernelHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, BlockName(number).c_str()));
  return mapping.Valid();
}

class LinkProcesses : public ::testing::Test {
protected:
  struct Process {
    std::unique_ptr<TChild> child;
    std::string wnd;  // its window, from its "ready" line
    TChild* operator->() { return child.get(); }
  };

  // The stamp key and the temp file names carry this process's id and the test's name. That way
  // parallel runs, and the tests within one run, never share them.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    stampKey_ = "Software\\Tarvenic\\Shared\\VeskLinkTests\\" + std::to_string(GetCurrentProcessId()) + "\\" +
                info->name();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    tempPrefix_ = std::string(temp) + "vesklink_" + std::to_string(GetCurrentProcessId()) + "_" + info->name();
  }

  void TearDown() override {
    // Children go first. Their destructors end any that still run, so none uses the key or holds a
    // file while these are removed.
    processes_.clear();
    RegDeleteKeyTree(HKEY_CURRENT_USER, stampKey_);
    for (const std::string& file : files_) DeleteFileA(file.c_str());
  }

  // Waits for the process's "ready" line and keeps its window from the "wnd=" field. If the line
  // never comes, the test fails and wnd stays "".
  Process& Start(const std::string& exe, const std::string& args) {
    Process process{std::make_unique<TChild>(job_, exe, args), ""};
    std::string ready = process->Expect("ready");
    process.wnd = Field(ready, "wnd");
    processes_.push_back(std::move(process));
    return processes_.back();
  }

  // veskclient prints no "ready" line; it is not waited for.
  Process& StartVeskClient(const std::string& args) {
    processes_.push_back({std::make_unique<TChild>(job_, kVeskClientExe, args), ""});
    return processes_.back();
  }

  Process& StartHost(const std::string& options = "") {
    // The key is quoted because it passes through a command line.
    return Start(kHostExe, "--stamp-key \"" + stampKey_ + "\" " + options);
  }

  Process& StartClient(const std::string& name, const std::string& options = "") {
    return Start(kClientExe, "--name " + name + " " + options);
  }

  // Connects a client and returns its number.
  std::string Connect(Process& client, Process& host) {
    // Command waits for the client's "done connect". The "connected" line then carries, in its
    // lparam, the number the manager gave.
    client->Command("connect " + host.wnd);
    return Field(client->Expect("connected"), "lparam");
  }

  // Everything the process printed before now has been read: counts of absent lines hold.
  void Sync(Process& process) { process->Command("ping"); }

  // Any leftover from an earlier run is deleted first, and the name is kept for TearDown to
  // remove.
  std::string TempFile(const std::string& what) {
    files_.push_back(tempPrefix_ + "_" + what);
    DeleteFileA(files_.back().c_str());
    return files_.back();
  }

  TJob job_;  // declared first: it closes last and takes anything still running with it
  std::deque<Process> processes_;  // a deque keeps references to its elements valid as it grows
  std::vector<std::string> files_;
  // The registry key under HKEY_CURRENT_USER, passed as --stamp-key to the host and to veskclient,
  // and read back by IsManagerRunning.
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
  // A is given 1, and its block is named after that number.
  EXPECT_EQ(Field(connected, "lparam"), "1");
  EXPECT_EQ(Field(connected, "block"), "VeskDownloadSharedMemoryFile1.mem");
  EXPECT_EQ(host->Expect("connect wnd=" + a.wnd), "connect wnd=" + a.wnd + " clients=1 next=2");

  a->Command("disconnect " + host.wnd);
  // The client count falls to 0, but next stays 2, as the numbers below show.
  EXPECT_EQ(host->Expect("disconnect"), "disconnect wnd=" + a.wnd + " clients=0");

  EXPECT_EQ(Connect(b, host), "2");
  EXPECT_EQ(Connect(a, host), "3");
  // The list gives window:number pairs in connection order, B before A, and next has moved on to
  // 4.
  EXPECT_EQ(host->Command("clients"), "done clients count=2 next=4 list=" + b.wnd + ":2," + a.wnd + ":3");
}

TEST_F(LinkProcesses, SecondConnectFromTheSameWindowGetsNoSecondReply) {
  Process& host = StartHost();
  Process& a = StartClient("A");
  EXPECT_EQ(Connect(a, host), "1");
  a->Command("connect " + host.wnd);  // synchronous: the manager has handled it when this returns
  EXPECT_EQ(host->Expect("connect"), "connect wnd=" + a.wnd + " clients=1 next=2");
  EXPECT_EQ(host->Expect("connect"), "connect wnd=" + a.wnd + " clients=1 next=2") << "only the event fires again";
  host->Command("ping");
  // Only the first connect was answered.
  EXPECT_EQ(a->Count("connected"), 1);
  // There is still one client and next is still 2, so the repeat used no number.
  EXPECT_EQ(host->Command("clients"), "done clients count=1 next=2 list=" + a.wnd + ":1");
}

TEST_F(LinkProcesses, RequestIsReadOutOfSlotOneAndReleased) {
  Process& host = StartHost();
  Process& a = StartClient("A");
  Connect(a, host);
  a->Command("request " + host.wnd + " self 42 9 http://127.0.0.1/a.bin C:\\dl\\a.bin One|Two|Name|0|12|0 "
             "C:\\Host::Sub::More");
  // Paths "C:\Host::Sub::More" splits at its first "::", so "::More" stays in the sub-path.
  std::vector<std::string> request = SplitTabs(host->Expect("request"));
  const std::vector<std::string> expected = {
      "request", "wnd=" + a.wnd, "client=42", "flags=9", "url=http://127.0.0.1/a.bin", "dest=C:\\dl\\a.bin",
      "info=One|Two|Name|0|12|0", "veskpath=C:\\Host", "subpath=Sub::More"};
  EXPECT_EQ(request, expected);
  // The release names slot 1, the number that A's connection was given.
  std::string released = a->Expect("released");
  EXPECT_EQ(Field(released, "wparam"), host.wnd);
  EXPECT_EQ(Field(released, "lparam"), "1");
}

TEST_F(LinkProcesses, RequestFromAnUnconnectedWindowIsIgnoredButReleased) {
  Process& host = StartHost();
  Process& stranger = StartClient("S");
  Process& other = StartClient("O");
  // The stranger never connected, so its request is dropped, yet its slot is still released.
  stranger->Command("request " + host.wnd + " self 1 1 http://x/f C:\\f info -");
  std::string released = stranger->Expect("released");
  EXPECT_EQ(Field(released, "wparam"), host.wnd);
  EXPECT_EQ(Field(released, "lparam"), "1");
  // The release goes to the window the request names, not to the sender.
  stranger->Command("request " + host.wnd + " " + other.wnd + " 1 1 http://x/f C:\\f info -");
  EXPECT_EQ(Field(other->Expect("released"), "lparam"), "1");
  host->Command("ping");
  // The ping comes first, so any request line would already be printed before counting.
  EXPECT_EQ(host->Count("request"), 0) << host->Output();
  // The stranger got only the first release; the second went to other.
  EXPECT_EQ(stranger->Count("released"), 1);
}

TEST_F(LinkProcesses, FieldsWithoutTerminatingZeroAreReadAsExactly1025Bytes) {
  Process& host = StartHost();
  Process& a = StartClient("A");
  Connect(a, host);
  // The client writes fields with no terminating zero, and the host reads each one as its full
  // 1025 bytes.
  a->Command("request-unterminated " + host.wnd);
  std::vector<std::string> request = SplitTabs(host->Expect("request"));
  const std::vector<std::string> expected = {
      "request", "wnd=" + a.wnd, "client=7", "flags=1", "url=" + std::string(1025, 'U'),
      "dest=" + std::string(1025, 'U'), "info=" + std::string(1025, 'U'), "veskpath=",
      "subpath=" + std::string(1025, 'P')};
  EXPECT_EQ(request, expected);
  EXPECT_EQ(Field(a->Expect("released"), "lparam"), "1");
}

TEST_F(LinkProcesses, ProxyNoticeWritesExactlyTheseBytesIntoSlotZero) {
  Process& host = StartHost();
  // Each client gets its own dump file, compared below with the bytes slot 0 should hold.
  const std::string dumpA = TempFile("a.slot"), dumpB = TempFile("b.slot");
  Process& a = StartClient("A", "--dump " + dumpA);
  Process& b = StartClient("B", "--dump " + dumpB);
  Connect(a, host);
  Connect(b, host);
  a->Command("fill-slot0 170");  // old bytes that the notice must clear

  std::string longHost;
  for (int i = 0; i < 1030; ++i) longHost += static_cast<char>('a' + i % 26);
  // The host sent is 1030 characters; the notice keeps 1024 of them, as hostlen shows.
  host->Command("proxy 8080 " + longHost);
  std::string expected(kSlotSize, '\0');
  expected.replace(0, 4, "\x90\x1f\x00\x00", 4);
  expected.replace(16, 1024, longHost.substr(0, 1024));
  for (Process* client : {&a, &b}) {
    std::string notice = (*client)->Expect("proxy");
    EXPECT_EQ(Field(notice, "wparam"), host.wnd);
    // lparam 0 names slot 0, where the notice goes, not the client's own slot.
    EXPECT_EQ(Field(notice, "lparam"), "0");
    EXPECT_EQ(Field(notice, "port"), "8080");
    EXPECT_EQ(Field(notice, "hostlen"), "1024");
  }
  EXPECT_TRUE(ReadFile(dumpA) == expected) << "slot 0 of A";
  EXPECT_TRUE(ReadFile(dumpB) == expected) << "slot 0 of B";

  // Only A's dump is checked, so only A's "proxy" line is awaited before reading it.
  host->Command("proxy 3128 p.local");
  a->Expect("proxy");
  expected.assign(kSlotSize, '\0');
  expected.replace(0, 4, "\x38\x0c\x00\x00", 4);
  expected.replace(16, 7, "p.local");
  EXPECT_TRUE(ReadFile(dumpA) == expected) << "the long host's tail is gone";
}

TEST_F(LinkProcesses, BroadcastSkipsAClientDisconnectedDuringItAndOneConnectedDuringIt) {
  Process& host = StartHost();
  Process& a = StartClient("A");
  Process& b = StartClient("B");
  Process& c = StartClient("C");
  Connect(a, host);
  Connect(b, host);
  Connect(c, host);

  // A, told first, disconnects B while the manager waits for A.
  a->Command("on finished disconnect " + host.wnd + " " + b.wnd);
  host->Command("finished");
  EXPECT_EQ(Field(a->Expect("finished"), "wparam"), host.wnd);
  // B's disconnect is handled while the broadcast waits on A, which leaves two clients.
  EXPECT_EQ(host->Expect("disconnect"), "disconnect wnd=" + b.wnd + " clients=2");
  EXPECT_EQ(Field(c->Expect("finished"), "wparam"), host.wnd);
  Sync(b);
  // B was dropped before its turn came, so it was told nothing.
  EXPECT_EQ(b->Count("finished"), 0);
  EXPECT_EQ(host->Count("send-failed"), 0) << "nothing was sent to a client that had left";

  // A connects a second window while told; it is numbered but not visited by this broadcast.
  a->Command("on finished connect-second " + host.wnd);
  host->Command("finished");
  std::string second = Field(a->Expect("second"), "wnd");
  std::string connected = a->Expect("connected");
  EXPECT_EQ(Field(connected, "wnd"), second);
  // The second window gets number 4 during the broadcast.
  EXPECT_EQ(Field(connected, "lparam"), "4");
  c->Expect("finished");
  Sync(a);
  // The broadcast already under way did not reach the second window.
  EXPECT_EQ(a->Count("finished wparam=" + host.wnd + " lparam=0 wnd=" + second), 0);

  // A disconnects itself while told of a proxy; the others still get theirs.
  a->Command("on proxy disconnect " + host.wnd + " self");
  host->Command("proxy 1 h");
  a->Expect("proxy");
  // A leaves while handling its own notice, and C is still told.
  EXPECT_EQ(host->Expect("disconnect"), "disconnect wnd=" + a.wnd + " clients=2");
  EXPECT_EQ(Field(c->Expect("proxy"), "port"), "1");
  // The second window, still connected after A left, gets the proxy notice.
  EXPECT_EQ(Field(a->Expect("proxy wparam=" + host.wnd + " lparam=0 wnd=" + second), "wnd"), second);
  host->Command("finished");
  Sync(a);
  // The next broadcast reaches the second window exactly once.
  EXPECT_EQ(a->Count("finished wparam=" + host.wnd + " lparam=0 wnd=" + second), 1);
  EXPECT_EQ(host->Count("send-failed"), 0) << host->Output();
  // Only C (3) and the second window (4) remain, and next is 5.
  EXPECT_EQ(host->Command("clients"), "done clients count=2 next=5 list=" + c.wnd + ":3," + second + ":4");
}

TEST_F(LinkProcesses, ClosingTheLinkTellsEveryClientInConnectionOrder) {
  Process& host = StartHost();
  // All three clients append to one log, so its lines show the order of events across them.
  const std::string log = TempFile("order.log");
  Process& a = StartClient("A", "--log " + log);
  Process& b = StartClient("B", "--log " + log);
  Process& c = StartClient("C", "--log " + log);
  // Connecting in the order B, C, A, not in start order or by name, shows that the goodbyes follow
  // connection order.
  Connect(b, host);
  Connect(c, host);
  Connect(a, host);
  host->Command("destroy");
  for (Process* client : {&a, &b, &c}) EXPECT_EQ(Field((*client)->Expect("disconnect"), "wparam"), host.wnd);
  EXPECT_EQ(ReadFile(log), "B connected\nC connected\nA connected\nB disconnect\nC disconnect\nA disconnect\n");
}

TEST_F(LinkProcesses, HungClientCostsTheManagerOnlyTheTimeout) {
  // A 1000 ms send timeout, against a client that sleeps 60000 ms in its handler.
  Process& host = StartHost("--send-timeout 1000");
  Process& hung = StartClient("H");
  Process& b = StartClient("B");
  Connect(hung, host);
  Connect(b, host);
  hung->Command("on finished sleep 60000");
  host->Command("finished");
  // The host reports the failed send and goes on to tell B.
  EXPECT_EQ(host->Expect("send-failed"), "send-failed wnd=" + hung.wnd + " msg=finished error=1460");
  b->Expect("finished");
  host->Command("ping");
  host->Command("destroy");  // the hung client cannot hold up the goodbyes either
  b->Expect("disconnect");
  // The goodbye to the hung client fails the same way, while B's arrives.
  EXPECT_EQ(host->Expect("send-failed"), "send-failed wnd=" + hung.wnd + " msg=disconnect error=1460");
}

TEST_F(LinkProcesses, BroadcastOrJunkHandleNeverBecomesAClient) {
  Process& host = StartHost();
  // The observer's window is top-level so that it gets what is sent to HWND_BROADCAST.
  Process& observer = StartClient("O", "--toplevel");
  Process& x = StartClient("X");
  // The observer's top-level window sees what goes to HWND_BROADCAST.
  x->Command("broadcast-probe");
  // The probe's own release reached the observer through the broadcast handle.
  EXPECT_EQ(Field(observer->Expect("released"), "lparam"), "7");

  // 65535 and 0x7654321 are handles with no window behind them, given as the connecting or
  // requesting window.
  x->Command("connect-as 65535 " + host.wnd);
  x->Command("connect-as 0x7654321 " + host.wnd);
  x->Command("request " + host.wnd + " 65535 1 1 http://x/f C:\\f info -");
  x->Command("request " + host.wnd + " 0x7654321 1 1 http://x/f C:\\f info -");
  host->Command("ping");
  EXPECT_EQ(host->Count("connect"), 0) << host->Output();
  EXPECT_EQ(host->Count("request"), 0);
  // Neither connect took a number or made block 1.
  EXPECT_FALSE(BlockExists(1)) << "no block was made";
  // The release addressed to 65535 is reported as a failed send.
  EXPECT_EQ(host->Expect("send-failed"), "send-failed wnd=65535 msg=released error=1400");
  Sync(observer);
  // The observer saw only the probe's release, so the manager's release to the junk handle did not
  // go to every window.
  EXPECT_EQ(observer->Count("released"), 1) << "no release reached every window";
  EXPECT_EQ(observer->Count("connected"), 0);
  // The junk attempts used no number, so the first real client is still 1.
  EXPECT_EQ(Connect(x, host), "1");
}

TEST_F(LinkProcesses, SquatterOfTheNextBlockNameCostsOneNumber) {
  // Another process of the user takes the name of block 1 before the client connects.
  for (const char* kind : {"event", "small", "locked", "block"}) {
    SCOPED_TRACE(kind);
    Process& host = StartHost();
    Process& squatter = StartClient("S");
    Process& a = StartClient("A");
    // "done squat" confirms the name is held before the connect.
    ASSERT_EQ(squatter->Command(std::string("squat ") + kind + " 1"), "done squat");

    a->Command("connect " + host.wnd);
    std::string connected = a->Expect("connected");
    // Number 1 is skipped: the client gets 2 and block 2, and next becomes 3.
    EXPECT_EQ(Field(connected, "lparam"), "2");
    EXPECT_EQ(Field(connected, "block"), "VeskDownloadSharedMemoryFile2.mem");
    EXPECT_EQ(host->Expect("connect wnd=" + a.wnd), "connect wnd=" + a.wnd + " clients=1 next=3");
    a->Command("request " + host.wnd + " self 5 1 http://127.0.0.1/s.bin C:\\dl\\s.bin ||S|0|1|0 -");
    std::vector<std::string> request = SplitTabs(host->Expect("request"));
    ASSERT_GE(request.size(), 5u);
    EXPECT_EQ(request[4], "url=http://127.0.0.1/s.bin") << "the request went through block 2";
    Sync(host);
    // The skipped number leaves no error line.
    EXPECT_EQ(host->Count("error"), 0) << host->Output();
    processes_.clear();  // the next kind starts from a fresh manager and no squatter
  }
}

TEST_F(LinkProcesses, ConnectFailsOnlyWhenEveryNumberTriedIsTakenAndTheNextOneGoesOn) {
  Process& host = StartHost();
  Process& squatter = StartClient("S");
  Process& a = StartClient("A");
  // The squatter holds the names of blocks 1 to 64.
  ASSERT_EQ(squatter->Command("squat event 1 64"), "done squat");
  a->Command("connect " + host.wnd);
  // With every tried number taken, the connect ends in this error line and no reply.
  EXPECT_EQ(host->Expect("error"), "error CreateFileMapping failed with error code 6");
  Sync(a);
  EXPECT_EQ(a->Count("connected"), 0);
  // There is no client, yet next is 65, because the tried numbers are used up.
  EXPECT_EQ(host->Command("clients"), "done clients count=0 next=65 list=-");
  EXPECT_EQ(Connect(a, host), "65") << "the squatter still holds 1 to 64";
}

TEST_F(LinkProcesses, HandleOptionConnectsTheWindowAtStart) {
  Process& a = StartClient("A");
  // The host starts after A, with A's window on its command line, and A is connected without
  // sending connect.
  Process& host = StartHost("-HANDLE " + a.wnd);
  EXPECT_EQ(Field(a->Expect("connected"), "wparam"), host.wnd);
  EXPECT_EQ(host->Expect("connect"), "connect wnd=" + a.wnd + " clients=1 next=2");
}

TEST_F(LinkProcesses, VeskClientFindsTheManagerThroughTheStampAndCompletesARequest) {
  Process& host = StartHost("--finish-on-request");
  // --flags 0x9 and --client -42 arrive in the host's request line as 9 and -42.
  Process& client = StartVeskClient(
      "--stamp-key \"" + stampKey_ + "\" --url http://127.0.0.1:8000/f.bin --dest C:\\dl\\f.bin "
      "--info \"One|Two|A name|0|12|0\" --vesk-path C:\\Host --sub-path Sub --flags 0x9 --client -42 --timeout 10000");
  EXPECT_EQ(client->WaitExit(), 0) << client->Output();
  const std::vector<std::string> expected = {
      "manager running window=" + host.wnd,
      "connected manager=" + host.wnd + " client=1 block=VeskDownloadSharedMemoryFile1.mem",
      "request sent",
      "released manager=" + host.wnd + " slot=1",
      "finished manager=" + host.wnd,
      "disconnected",
  };
  // veskclient's whole output for one request, in order: the manager found, connected, request
  // sent, released, finished and disconnected.
  EXPECT_EQ(client->Lines(), expected);
  std::vector<std::string> request = SplitTabs(host->Expect("request"));
  ASSERT_EQ(request.size(), 9u);
  EXPECT_EQ(request[2], "client=-42");
  EXPECT_EQ(request[3], "flags=9");
  EXPECT_EQ(request[4], "url=http://127.0.0.1:8000/f.bin");
  EXPECT_EQ(request[5], "dest=C:\\dl\\f.bin");
  EXPECT_EQ(request[6], "info=One|Two|A name|0|12|0");
  EXPECT_EQ(request[7], "veskpath=C:\\Host");
  EXPECT_EQ(request[8], "subpath=Sub");
  // request[1] is the "wnd=" field, so the disconnect comes from the window that sent the request.
  EXPECT_EQ(host->Expect("disconnect"), "disconnect " + request[1] + " clients=0");
}

TEST_F(LinkProcesses, VeskClientStartsTheManagerWithHandleWhenNoneRuns) {
  // No host runs under this stamp key, so veskclient must start the one named by --manager with
  // the given --manager-args.
  Process& client = StartVeskClient("--stamp-key \"" + stampKey_ + "\" --manager \"" + kHostExe +
                                    "\" --manager-args \"--stamp-key " + stampKey_ +
                                    " --finish-on-request --no-stdin\" --url http://x/f --dest C:\\f --info i "
                                    "--timeout 10000");
  EXPECT_EQ(client->WaitExit(), 0) << client->Output();
  std::vector<std::string> lines = client->Lines();
  ASSERT_EQ(lines.size(), 6u) << client->Output();
  // The start line shows the manager was started with -HANDLE.
  EXPECT_NE(lines[0].find(" -HANDLE "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].rfind("starting manager: \"" + kHostExe + "\" -HANDLE ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("connected manager=", 0), 0u) << lines[1];
  EXPECT_EQ(Field(lines[1], "client"), "1");
  // The finished line comes from the same manager window the client connected to.
  EXPECT_EQ(lines[4], "finished manager=" + Field(lines[1], "manager"));
  // The started manager runs on and is found through its stamp.
  int32_t lastTime = 0;
  HWND running = nullptr;
  TStampPlace place;
  place.KeyPath = stampKey_;
  // The stamp under stampKey_ names the started manager, whose handle in decimal matches the
  // "manager=" value.
  EXPECT_TRUE(IsManagerRunning(lastTime, running, place));
  EXPECT_EQ(std::to_string(reinterpret_cast<uintptr_t>(running)), Field(lines[1], "manager"));
}

TEST_F(LinkProcesses, VeskClientReportsTimeoutWhenTheDownloadDoesNotFinish) {
  Process& host = StartHost();
  Process& client = StartVeskClient("--stamp-key \"" + stampKey_ +
                                    "\" --url http://x/f --dest C:\\f --info i --timeout 1000");
  // With no finish within 1000 ms, veskclient exits with 3, after disconnecting.
  EXPECT_EQ(client->WaitExit(), 3) << client->Output();
  client->Expect("veskclient: timeout waiting for the download to finish");
  client->Expect("disconnected");
  host->Expect("disconnect");
}

TEST_F(LinkProcesses, VeskClientRefusesWithoutManagerOrWithBadOptions) {
  struct Case {
    std::string args;
    int exitCode;
    std::string message;
  };
  // Exit code 2 when no manager can be found or started, and 1 for bad or missing options.
  const Case cases[] = {
      {"--stamp-key \"" + stampKey_ + "\" --url u --dest d --info i", 2,
       "veskclient: no manager is running (and no --manager to start)"},
      {"--url u --dest d --info i --flags nine", 1, "veskclient: --flags needs a number"},
      {"--url u --dest d", 1, "veskclient: a request needs --url, --dest and --info"},
      {"", 1, "veskclient: nothing to do"},
      {"--stamp-key \"" + stampKey_ + "\" --manager Z:\\nowhere\\none.exe --listen", 2,
       "veskclient: cannot start Z:\\nowhere\\none.exe"},
  };
  for (const Case& c : cases) {
    // Each case starts a fresh veskclient, and the deque keeps the earlier references valid.
    Process& client = StartVeskClient(c.args);
    EXPECT_EQ(client->WaitExit(), c.exitCode) << c.args << "\n" << client->Output();
    client->Expect(c.message);
  }
}

TEST_F(LinkProcesses, VeskClientPrintsEveryNotice) {
  Process& host = StartHost();
  // --listen stays connected and prints each notice until the manager ends it.
  Process& listener = StartVeskClient("--stamp-key \"" + stampKey_ + "\" --listen --timeout 10000");
  listener->Expect("connected");
  host->Expect("connect");
  host->Command("proxy 3128 proxy.example");
  host->Command("finished");
  // close-for-update ends the listener, which disconnects and exits with 0.
  host->Command("close-for-update");
  EXPECT_EQ(listener->WaitExit(), 0) << listener->Output();
  const std::vector<std::string> expected = {
      "manager running window=" + host.wnd,
      "connected manager=" + host.wnd + " client=1 block=VeskDownloadSharedMemoryFile1.mem",
      "proxy manager=" + host.wnd + " host=proxy.example port=3128",
      "finished manager=" + host.wnd,
      "close-for-update wparam=0",
      "disconnected",
  };
  EXPECT_EQ(listener->Lines(), expected);

  // A listener stays until the manager says goodbye, and then has nobody to disconnect from.
  Process& stayer = StartVeskClient("--stamp-key \"" + stampKey_ + "\" --listen --timeout 10000");
  stayer->Expect("connected");
  host->Expect("connect");
  host->Command("destroy");
  EXPECT_EQ(stayer->WaitExit(), 0) << stayer->Output();
  // Its last line is the manager's goodbye, with no "disconnected" line after it.
  EXPECT_EQ(stayer->Lines().back(), "disconnect manager=" + host.wnd);
}

}  // namespace
