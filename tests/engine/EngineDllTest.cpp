// Tests of the real engine library against the loopback service: transfers (plain and HTTPS),
// stop, release, install, account and proxy. Events are checked the same way in every case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineDllFixture.h"
#include "engine/RequestUrl.h"

namespace {

enum class TContent { Pattern, PatternPrefix, Exact, NoFile };
enum class TAction { None, StopAfterProgress, ReleaseAfterProgress };

struct TTransferCase {
  const char* Name;
  const char* Path;
  int32_t End;
  TContent Content;
  size_t Size;
  const char* Exact;
  int32_t Total;  // expected event 4 value, -1 unchecked
  bool ViaProxy;
  TAction Action;
  TServer Server;
};

TEST_F(EngineDll, TransferTable) {
  const TTransferCase cases[] = {
      {"length", "/file?size=300000", 1, TContent::Pattern, 300000, "", 300000, false, TAction::None, TServer::Plain},
      {"empty", "/file?size=0", 1, TContent::Exact, 0, "", 0, false, TAction::None, TServer::Plain},
      {"chunked", "/chunked?size=200001", 1, TContent::Pattern, 200001, "", 0, false, TAction::None, TServer::Plain},
      {"error404", "/error?status=404&errcode=404&errmsg=Not+here", 0, TContent::Exact, 0,
       "ERRCODE=404&ERRMSG=Not+here", 27, false, TAction::None, TServer::Plain},
      {"reset", "/broken?size=500000&cut=100000", 0, TContent::PatternPrefix, 100000, "", 500000, false,
       TAction::None, TServer::Plain},
      {"redirect", "/redirect?to=/file%3Fsize%3D70000", 1, TContent::Pattern, 70000, "", 70000, false,
       TAction::None, TServer::Plain},
      {"proxy", "/file?size=123457", 1, TContent::Pattern, 123457, "", 123457, true, TAction::None, TServer::Plain},
      {"stop", "/slow?size=3000000&piece=4096&delay=10", 0, TContent::PatternPrefix, 3000000, "", 3000000, false,
       TAction::StopAfterProgress, TServer::Plain},
      // HTTPS with certificate checks on: the service's certificates are made at each start.
      {"https", "/file?size=300000", 1, TContent::Pattern, 300000, "", 300000, false, TAction::None, TServer::Tls},
      {"https-chunked", "/chunked?size=200001", 1, TContent::Pattern, 200001, "", 0, false, TAction::None,
       TServer::Tls},
      {"https-proxy", "/file?size=123457", 1, TContent::Pattern, 123457, "", 123457, true, TAction::None,
       TServer::Tls},
      {"https-stop", "/slow?size=3000000&piece=4096&delay=10", 0, TContent::PatternPrefix, 3000000, "", 3000000,
       false, TAction::StopAfterProgress, TServer::Tls},
      // A certificate that is not trusted, or names another host: no request, no file, a failed end.
      {"https-untrusted", "/file?size=1000", 0, TContent::NoFile, 0, "", -1, false, TAction::None,
       TServer::TlsUntrusted},
      {"https-wrong-name", "/file?size=1000", 0, TContent::NoFile, 0, "", -1, false, TAction::None,
       TServer::TlsWrongName},
      {"release", "/slow?size=3000000&piece=4096&delay=10", -1, TContent::PatternPrefix, 3000000, "", 3000000,
       false, TAction::ReleaseAfterProgress, TServer::Plain},
  };
  for (const TTransferCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!engine_) {
      ASSERT_TRUE(LoadEngine(HostPath(VESK_ENGINE_DLL)));
      engine_ = NewEngine();
      ASSERT_NE(engine_, nullptr);
    }
    if (c.ViaProxy) EngineSetProxy(engine_, "127.0.0.1", proxyPort_);
    const std::string destination = folder_ + c.Name + ".bin";
    Records.clear();
    // Wine 8's WinHTTP skips the CONNECT when the origin's host name is the proxy's (it
    // ignores the ports) and talks TLS to the proxy itself: through the proxy, the origin is
    // named "localhost", which only the proxy resolves (the certificate names both).
    const bool tunnel = c.ViaProxy && c.Server != TServer::Plain;
    const int32_t id = Start(Url(c.Server, c.Path, tunnel ? "localhost" : "127.0.0.1"), destination);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(Records.empty()) << "callback inside Start";

    if (c.Action == TAction::None) {
      Pump([] { return HasEvent(3); }, 20000);
      Pump([] { return false; }, 100);  // nothing may follow the end
    } else {
      Pump([] { return HasEvent(2); }, 20000);
      ASSERT_TRUE(HasEvent(2));
      size_t before = Records.size();
      if (c.Action == TAction::StopAfterProgress) {
        Command(kEngineStop, 0, id, 0);
        EXPECT_EQ(Records.size(), before) << "callback inside Command";
        Pump([] { return HasEvent(3); }, 20000);
        Pump([] { return false; }, 200);
        for (size_t i = before; i < Records.size(); ++i) EXPECT_EQ(Records[i].Event, 3) << "event after stop";
      } else {
        InCall = true;
        EngineRelease(engine_);
        InCall = false;
        engine_ = nullptr;
        UnloadEngine();
        Pump([] { return false; }, 500);
        EXPECT_EQ(Records.size(), before) << "callback after Release";
      }
    }

    if (c.Action != TAction::ReleaseAfterProgress) {
      CheckEvents(id, kEventTransferReset, kEventTransferTotal, kEventTransferProgress, kEventTransferEnd);
      ASSERT_FALSE(Records.empty());
      EXPECT_EQ(Records.back().Event, kEventTransferEnd);
      EXPECT_EQ(Records.back().Value, c.End);
      for (const TRecord& r : Records) {
        if (c.Total >= 0 && r.Event == kEventTransferTotal) {
          EXPECT_EQ(r.Value, c.Total);
        }
      }
    }

    std::string data;
    bool haveFile = ReadWholeFile(destination, data);
    if (c.Action == TAction::ReleaseAfterProgress) {
      // The stopped worker may still be closing the file: wait for it briefly.
      for (int i = 0; i < 50 && !haveFile; ++i, Sleep(20)) haveFile = ReadWholeFile(destination, data);
    }
    if (c.Content == TContent::NoFile) {
      EXPECT_FALSE(haveFile) << "file written: " << data.size() << " bytes";
    } else {
      ASSERT_TRUE(haveFile);
    }
    switch (c.Content) {
      case TContent::Pattern:
        EXPECT_EQ(data.size(), c.Size);
        EXPECT_TRUE(data == Pattern(c.Size)) << "contents differ";
        break;
      case TContent::PatternPrefix:
        EXPECT_LE(data.size(), c.Size);
        EXPECT_TRUE(data == Pattern(data.size())) << "contents differ";
        if (c.Action != TAction::None) {
          EXPECT_LT(data.size(), c.Size) << "stopped transfer ran to its end";
        }
        break;
      case TContent::Exact:
        EXPECT_EQ(data, c.Exact);
        break;
      case TContent::NoFile:
        break;
    }

    // Where the request arrived, from the service's own log.
    if (c.ViaProxy) EngineSetProxy(engine_, "", 0);
    if (c.Action == TAction::None && (c.ViaProxy || c.Server != TServer::Plain)) {
      const std::string log = "\n" + RequestLog();
      const std::string via = c.Server == TServer::Plain ? "proxy" : Via(c.Server);
      if (c.Content == TContent::NoFile) {
        EXPECT_EQ(log.find("\n" + via + "\t"), std::string::npos) << "a request reached the unverified server" << log;
      } else {
        // Inside a tunnel Wine sends the absolute form ("GET https://host:port/path").
        const std::string origin = tunnel ? "https://localhost:" + std::to_string(Port(c.Server)) : "";
        EXPECT_TRUE(log.find("\n" + via + "\t200\t" + c.Path + "\n") != std::string::npos ||
                    (tunnel && log.find("\n" + via + "\t200\t" + origin + c.Path + "\n") != std::string::npos))
            << log;
      }
      if (tunnel) {
        EXPECT_NE(log.find("\nproxy\t200\tlocalhost:" + std::to_string(Port(c.Server)) + "\n"), std::string::npos)
            << "not tunnelled through the proxy" << log;
      }
    }
  }
}

// Progress is coalesced to one wake-up per 50 ms, also while the program's callbacks take their
// time: the worker keeps reading meanwhile, and its newer positions wait for the next wake-up.
TEST_F(EngineDll, SlowCallbacksGetProgressOncePerWakeUp) {
  constexpr DWORD kWakeIntervalMs = 50;
  CallbackDelayMs = 5;
  const DWORD begin = GetTickCount();
  const int32_t end = Fetch(Url("/slow?size=2000000&piece=8192&delay=2"), folder_ + "slow.bin");
  const DWORD elapsed = GetTickCount() - begin;
  CallbackDelayMs = 0;
  ASSERT_EQ(end, 1);
  size_t progress = 0;
  for (const TRecord& r : Records) progress += r.Event == kEventTransferProgress;
  // One per interval, and one more with each of the reset, total and end wake-ups.
  EXPECT_GE(progress, 1u);
  EXPECT_LE(progress, elapsed / kWakeIntervalMs + 4) << "in " << elapsed << " ms";
}

// One progress per wake-up, but the last position always goes out before the end: here it
// arrives together with the end while the program's callback for an earlier position of the same
// wake-up still runs. A program that shows the last position it was given shows the whole file.
TEST_F(EngineDll, TheLastPositionComesBeforeTheEnd) {
  constexpr int64_t kSize = 200000;
  const std::string destination = folder_ + "last.bin";
  auto written = [&destination] {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(destination.c_str(), GetFileExInfoStandard, &data)) return int64_t{0};
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  };
  bool held = false;
  DuringCallback = [&](int32_t event, int32_t) {
    if (event != kEventTransferProgress || held) return;
    held = true;
    // The worker writes the file whole just before it reports its last position and its end.
    for (int i = 0; i < 1000 && written() < kSize; ++i) Sleep(20);
    Sleep(300);
  };
  int32_t id = 0;
  EXPECT_EQ(Fetch(Url("/slow?size=200000&piece=4096&delay=10"), destination, &id), 1);
  DuringCallback = nullptr;
  CheckEvents(id, kEventTransferReset, kEventTransferTotal, kEventTransferProgress, kEventTransferEnd);
  ASSERT_GE(Records.size(), 2u);
  std::vector<int32_t> positions;
  for (const TRecord& r : Records)
    if (r.Event == kEventTransferProgress) positions.push_back(r.Value);
  ASSERT_FALSE(positions.empty());
  ASSERT_LT(positions.front(), kSize) << "the transfer ended before its first position was handed out";
  const TRecord& beforeEnd = Records[Records.size() - 2];
  EXPECT_EQ(beforeEnd.Event, kEventTransferProgress);
  EXPECT_EQ(beforeEnd.Value, kSize);
}

TEST_F(EngineDll, ServiceRequestKeepsBackslashAndEncodesTheAccount) {
  SetServiceSettings({Url("/free/"), Url("/paid/"), "ANON"});
  const std::string file = UrlEncode("VeskInstallerFiles\\versions_free.zip");
  // The fixture's service accepts the account "vesk user" / "p&ss=w%rd+".
  std::string url = BuildServiceUrl(file, "vesk user", "p&ss=w%rd+", "", 0, 0, true);
  std::string data;
  EXPECT_EQ(Fetch(url, folder_ + "versions.txt"), 1);
  ASSERT_TRUE(ReadWholeFile(folder_ + "versions.txt", data));
  EXPECT_EQ(data.rfind("VESKDOWNLOAD.DLL=1.0.0.0\r\n", 0), 0u) << data;
  std::string log = RequestLog();
  EXPECT_NE(log.find("direct\t200\t/free/?interface=simpleMachine&file=VeskInstallerFiles\\versions%5Ffree.zip"
                     "&usr=vesk+user&pwd=p%26ss%3Dw%25rd%2B&cd=&pc=0&size=0\n"),
            std::string::npos)
      << log;

  // A wrong password: the service's error reply lands in the file, the end is a failure.
  url = BuildServiceUrl(UrlEncode("VeskInstallerFiles\\downloader_free.veskinstaller"), "vesk user", "wrong", "",
                        0, 1, false);
  EXPECT_EQ(Fetch(url, folder_ + "package.bin"), 0);
  std::string line, text;
  ASSERT_TRUE(ReadServiceReplyLine(folder_ + "package.bin", line));
  EXPECT_EQ(ParseServiceReply(line, text), 403);
  EXPECT_EQ(text, "ERROR: Invalid user name or password");
  SetServiceSettings(DefaultServiceSettings());
}

// Addresses that read one way in their less usual forms (a query or fragment right after the
// host, an upper-case scheme and host, a percent-encoded user, a numeric host and a port with a
// leading zero) are fetched from the loopback service in the form the reading gives: the
// service's log shows the request each one made.
TEST_F(EngineDll, AcceptedAddressesAreFetchedAsRead) {
  const std::string port = std::to_string(port_);
  struct Case {
    std::string url, target;
    int32_t end, status;
  } cases[] = {
      {"http://127.0.0.1:" + port + "?size=5", "/?size=5", 0, 404},  // the service has no "/"
      {"http://127.0.0.1:" + port + "#part", "/", 0, 404},
      {"HTTP://LOCALHOST:" + port + "/file?size=7", "/file?size=7", 1, 200},
      {"http://us%65r:p%40ss@127.0.0.1:" + port + "/file?size=9", "/file?size=9", 1, 200},
      {"http://0x7F.1:0" + port + "/file?size=11", "/file?size=11", 1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const TRequestUrl reading = ReadRequestUrl(c.url);
    ASSERT_TRUE(reading.Accepted) << reading.Reason;
    EXPECT_EQ(Fetch(reading.Fetch, folder_ + "accepted.bin"), c.end);
    const std::string log = RequestLog();
    EXPECT_NE(log.find("direct\t" + std::to_string(c.status) + "\t" + c.target + "\n"), std::string::npos) << log;
  }
}

TEST_F(EngineDll, FailedConnectionEndsWithoutFile) {
  // Port 1 on loopback refuses the connection.
  int32_t id = 0;
  EXPECT_EQ(Fetch("http://127.0.0.1:1/x", folder_ + "none.bin", &id), 0);
  ASSERT_GT(id, 0);
  EXPECT_FALSE(Exists(folder_ + "none.bin"));
  CheckEvents(id, kEventTransferReset, kEventTransferTotal, kEventTransferProgress, kEventTransferEnd);
  EXPECT_EQ(Start("", folder_ + "x"), 0);
  EXPECT_EQ(Start(Url("/file?size=1"), ""), 0);
  Command(kEngineStop, 0, 999999, 0);  // an unknown id is ignored
  Pump([] { return false; }, 100);
  EXPECT_EQ(Records.size(), 1u);
}

TEST_F(EngineDll, InstallNormalPackage) {
  EngineSetInstallPath(engine_, folder_);
  const int32_t id = Install("pkg\\sub", EngineFixturePath("normal.zip"));
  ASSERT_GT(id, 0);
  EXPECT_TRUE(Records.empty()) << "callback inside Install";
  Pump([] { return HasEvent(kEventInstallEnd); }, 20000);
  Pump([] { return false; }, 100);
  CheckEvents(id, kEventInstallReset, kEventInstallTotal, kEventInstallProgress, kEventInstallEnd);
  ASSERT_FALSE(Records.empty());
  EXPECT_EQ(Records.back().Value, 1);
  for (const TRecord& r : Records) {
    if (r.Event == kEventInstallTotal) {
      EXPECT_EQ(r.Value, 950 + 200000);
    }
  }

  const std::string target = folder_ + "pkg\\sub\\";
  std::string data, readme;
  for (int i = 0; i < 50; ++i) readme += "Vesk test package\r\n";
  ASSERT_TRUE(ReadWholeFile(target + "readme.txt", data));
  EXPECT_EQ(data, readme);
  ASSERT_TRUE(ReadWholeFile(target + "data\\pattern.bin", data));
  EXPECT_TRUE(data == Pattern(200000));
  ASSERT_TRUE(ReadWholeFile(target + "data\\sub\\empty.txt", data));
  EXPECT_EQ(data, "");
  EXPECT_NE(GetFileAttributesA((target + "docs").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// Install checks its arguments at once; the package is opened and checked on the worker, and a
// refusal there ends the install with 0 and its reason. Neither writes anything.
TEST_F(EngineDll, InstallRefusalsWriteNothingAndSayWhy) {
  EngineSetInstallPath(engine_, folder_);
  const std::string target = folder_ + "target";
  const struct {
    std::string target, file;
    int32_t result;   // Install's result when refused at once, else the end value
    const char* why;  // part of the text command 14 gives
  } cases[] = {
      {target, "traversal.zip", 0, "refused: its entry \"../evil.txt\" would not land inside"},
      {"pkg", "absolute.zip", 0, "refused: its entry \"/abs.txt\""},
      {"pkg", "drive.zip", 0, "refused: its entry \"C:/drive.txt\""},
      {"pkg", "device.zip", 0, "refused: its entry \"data/nul.txt\" names a Windows device"},
      {"..\\outside", "normal.zip", kInstallBadTarget, "The target folder ..\\outside climbs out of the install path"},
      {"C:relative", "normal.zip", kInstallBadTarget, "The target folder C:relative is neither a full path nor one below the install path"},
      {target, "bzip2.zip", 0, "The package is refused: compression method 12 (bzip2) in entry \"data/notes.txt\""},
      {target, "missing.zip", 0, "Cannot open the package: "},
      {target, "make_zips.py", 0, "The package is refused: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " to " + c.target);
    EXPECT_EQ(InstallToEnd(c.target, EngineFixturePath(c.file)), c.result);
    const std::string why = EngineGetInstallError(engine_);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  Records.clear();
  EXPECT_EQ(Install(target, ""), kInstallNoFile);
  EXPECT_EQ(EngineGetInstallError(engine_), "No package file was named");
  EngineSetInstallPath(engine_, "");
  EXPECT_EQ(Install("pkg", EngineFixturePath("normal.zip")), kInstallBadTarget);
  EXPECT_EQ(EngineGetInstallError(engine_),
            "The target folder pkg is relative, and the install path \"\" is not an absolute folder");
  Pump([] { return false; }, 200);
  EXPECT_TRUE(Records.empty()) << "an install refused at once sent events";
  EXPECT_FALSE(Exists(target + "\\good.txt"));
  EXPECT_FALSE(Exists(folder_ + "evil.txt"));
  EXPECT_FALSE(Exists(folder_ + "pkg"));
  // An install that is accepted clears the reason of the last one.
  EngineSetInstallPath(engine_, folder_);
  ASSERT_GT(Install("pkg", EngineFixturePath("normal.zip")), 0);
  EXPECT_EQ(EngineGetInstallError(engine_), "");
  Pump([] { return HasEvent(kEventInstallEnd); }, 20000);
}

// The program names folders in the ANSI code page; the engine converts them with it.
TEST_F(EngineDll, InstallTargetNamedInTheAnsiCodePage) {
  const std::wstring name = L"Ziel \u00e9";  // "Ziel é"
  char ansi[64];
  BOOL lossy = FALSE;
  ASSERT_GT(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, ansi, sizeof ansi, nullptr, &lossy), 0);
  ASSERT_FALSE(lossy) << "the ANSI code page " << GetACP() << " has no \"e\" with an accent";
  EngineSetInstallPath(engine_, folder_);
  ASSERT_GT(Install(ansi, EngineFixturePath("normal.zip")), 0);
  Pump([] { return HasEvent(kEventInstallEnd); }, 20000);
  ASSERT_FALSE(Records.empty());
  EXPECT_EQ(Records.back().Value, 1) << EngineGetInstallError(engine_);
  const std::wstring folder(folder_.begin(), folder_.end());
  EXPECT_NE(GetFileAttributesW((folder + name + L"\\data\\pattern.bin").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(EngineDll, AccountAndProxyPersistWithProtectedPassword) {
  const std::string user = "vesk user", password = "p&ss w0rd-secret";
  Command(kEngineSetUserName, 0, 0, reinterpret_cast<intptr_t>(user.c_str()));
  Command(kEngineSetPassword, 0, 0, reinterpret_cast<intptr_t>(password.c_str()));
  EngineSetProxy(engine_, " proxy.local ", 70000);
  EXPECT_EQ(EngineProxyHost(engine_), " proxy.local ");
  EXPECT_EQ(engine_->ProxyPort, 65535);

  TDownloadEngine* second = NewEngine();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(EngineGetUserName(second), user);
  EXPECT_EQ(EngineGetPassword(second), password);
  EXPECT_EQ(EngineProxyHost(second), " proxy.local ");
  EXPECT_EQ(second->ProxyPort, 65535);
  EngineRelease(second);

  // The stored password is a DPAPI blob, not the text.
  BYTE blob[4096];
  DWORD type = 0, size = sizeof blob;
  ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\Tarvenic\\Vesk Download Engine", "Password",
                         RRF_RT_REG_BINARY, &type, blob, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(blob), size).find("secret"), std::string::npos);

  // Account texts are bounded to 4096 characters.
  const std::string longName(5000, 'u');
  Command(kEngineSetUserName, 0, 0, reinterpret_cast<intptr_t>(longName.c_str()));
  EXPECT_EQ(EngineGetUserName(engine_), std::string(4096, 'u'));

  const std::string empty;
  Command(kEngineSetUserName, 0, 0, reinterpret_cast<intptr_t>(empty.c_str()));
  Command(kEngineSetPassword, 0, 0, reinterpret_cast<intptr_t>(empty.c_str()));
  EngineSetProxy(engine_, "", 0);
  EXPECT_TRUE(Records.empty());
}

}  // namespace
