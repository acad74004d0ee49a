// The proxy command: the host field's rule for the port field, the command to the engine, the
// proxy every client is told, the diagnostic mode, and what a cancelled or interrupted dialog leaves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Fakes.h"
#include "app/ProxyCommand.h"

namespace {

// The dialog as the command sees it: what it was filled with, what the user leaves in it.
class TFakeProxyDialog : public IProxyDialog {
public:
  std::string host;
  int32_t port = kProxyPortAtDesign;
  std::vector<std::string> shownHosts;
  std::vector<int32_t> shownPorts;
  bool answer = true;
  std::function<void(TFakeProxyDialog&)> whileOpen;  // the user's typing, or whatever the loop runs
  TCallLog* log = nullptr;

  void SetHost(const std::string& text) override { host = text; }
  void SetPort(int32_t value) override { port = value; }
  bool Execute() override {
    shownHosts.push_back(host);
    shownPorts.push_back(port);
    if (log) log->push_back("dialog shown");
    if (whileOpen) whileOpen(*this);
    return answer;
  }
  std::string Host() const override { return host; }
  int32_t Port() const override { return port; }
};

TEST(ProxyFields, PortFieldIsEnabledOnlyWhenTheHostHoldsMoreThanBlanks) {
  struct Case {
    std::string host;
    bool enabled;
  };
  const Case cases[] = {
      {"", false},
      {"   ", false},
      {"\t\r\n \x01\x1f", false},
      {" p", true},
      {"p ", true},
      {"proxy.local", true},
      {std::string("\0x", 2), true},  // a control character counts as a blank, the x does not
      {"\x7f", true},                 // DEL is not among the characters trimmed off
      {"\xa0", true},                 // a no-break space of the ANSI code page is text, not a blank
      {"\xff   ", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ProxyPortEnabled(c.host), c.enabled) << '"' << c.host << '"';
}

TEST(ProxyFields, CommandHostIsUntrimmedAndAtMost4096Characters) {
  EXPECT_EQ(ProxyCommandHost("  host  "), "  host  ");
  EXPECT_EQ(ProxyCommandHost(""), "");
  std::string exact(4096, 'h');
  EXPECT_EQ(ProxyCommandHost(exact), exact);
  std::string longer = exact + "tail";
  EXPECT_EQ(ProxyCommandHost(longer), exact);
}

TEST(ProxyFields, DiagnosticHostIsTheWordInAnyLetterCaseAndNothingElse) {
  struct Case {
    std::string host;
    bool diagnostic;
  };
  const Case cases[] = {
      {"plinkor", true},   {"PLINKOR", true},         {"PlInKoR", true},   {" plinkor", false},
      {"plinkor ", false}, {"plinkor.example", false}, {"plinko", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDiagnosticProxy(c.host), c.diagnostic) << '"' << c.host << '"';
}

class ProxyCommand : public ::testing::Test {
protected:
  void SetUp() override {
    h.engines.prepare = [](TFakeEngine& engine) {
      engine.proxyHost = "proxy.local";
      engine.proxyPort = 3128;
    };
    h.Create();
    dialog.log = &h.log;
    h.log.clear();
  }
  THarness h;
  TFakeProxyDialog dialog;
};

TEST_F(ProxyCommand, DialogIsFilledFromTheEngine) {
  dialog.answer = false;
  h.logic->ConfigureProxyClick(dialog);
  ASSERT_EQ(dialog.shownHosts.size(), 1u);
  EXPECT_EQ(dialog.shownHosts[0], "proxy.local");
  EXPECT_EQ(dialog.shownPorts[0], 3128);
  // Each command fills it anew: what was typed into a cancelled dialog does not survive.
  h.Engine().proxyHost = "";
  h.Engine().proxyPort = 0;
  dialog.whileOpen = [](TFakeProxyDialog& d) { d.host = "typed.example"; };
  h.logic->ConfigureProxyClick(dialog);
  h.logic->ConfigureProxyClick(dialog);
  EXPECT_EQ(dialog.shownHosts, (std::vector<std::string>{"proxy.local", "", ""}));
  EXPECT_EQ(dialog.shownPorts, (std::vector<int32_t>{3128, 0, 0}));
}

TEST_F(ProxyCommand, CancelLeavesEngineClientsAndDiagnosticModeAlone) {
  // The diagnostic mode came on with a transfer that started under the diagnostic host.
  h.Engine().proxyHost = "plinkor";
  h.Request("A");
  ASSERT_TRUE(h.logic->UrlDiagnosticMode());
  h.log.clear();
  dialog.answer = false;
  dialog.whileOpen = [](TFakeProxyDialog& d) {
    d.host = "other.example";
    d.port = 8080;
  };
  h.logic->ConfigureProxyClick(dialog);
  EXPECT_EQ(h.log, TCallLog{"dialog shown"});
  EXPECT_TRUE(h.Engine().proxyCommands.empty());
  EXPECT_TRUE(h.Link().broadcasts.empty());
  EXPECT_TRUE(h.logic->UrlDiagnosticMode());
  EXPECT_EQ(h.Engine().proxyHost, "plinkor");
}

TEST_F(ProxyCommand, OkSendsTheFieldsThenTellsEveryClientWhatTheEngineKeeps) {
  struct Case {
    const char* name;
    std::string typedHost;
    int32_t typedPort;
    std::function<void(TFakeEngine&, const std::string&, int32_t)> keep;  // null: the engine keeps what it is given
    std::string sentHost;
    std::string broadcast;
  };
  auto normalising = [](TFakeEngine& engine, const std::string& host, int32_t port) {
    engine.proxyHost = "kept-" + host;
    engine.proxyPort = port + 1;
  };
  auto refusing = [](TFakeEngine&, const std::string&, int32_t) {};
  const Case cases[] = {
      {"as typed", "cache.example", 8080, nullptr, "cache.example", "proxy cache.example:8080"},
      // Blanks around the host reach the engine as they are.
      {"blanks kept", "  spaced  ", 3129, nullptr, "  spaced  ", "proxy   spaced  :3129"},
      // An empty host still sends the port the field shows, though the field is disabled.
      {"empty host", "", 8081, nullptr, "", "proxy :8081"},
      {"engine normalises", "h", 1, normalising, "h", "proxy kept-h:2"},
      {"engine refuses", "h", 1, refusing, "h", "proxy proxy.local:3128"},
  };
  for (const Case& c : cases) {
    h.Engine().proxyHost = "proxy.local";
    h.Engine().proxyPort = 3128;
    h.Engine().proxyCommands.clear();
    h.Engine().keepProxy = c.keep;
    h.Link().broadcasts.clear();
    h.log.clear();
    dialog.whileOpen = [&c](TFakeProxyDialog& d) {
      d.host = c.typedHost;
      d.port = c.typedPort;
    };
    h.logic->ConfigureProxyClick(dialog);
    ASSERT_EQ(h.Engine().proxyCommands.size(), 1u) << c.name;
    EXPECT_EQ(h.Engine().proxyCommands[0].first, c.sentHost) << c.name;
    EXPECT_EQ(h.Engine().proxyCommands[0].second, c.typedPort) << c.name;
    EXPECT_EQ(h.Link().broadcasts, std::vector<std::string>{c.broadcast}) << c.name;
    EXPECT_EQ(h.log, (TCallLog{"dialog shown", "proxy command", "broadcast " + c.broadcast})) << c.name;
  }
}

TEST_F(ProxyCommand, HostLongerThanTheEngineTakesIsCutAt4096) {
  std::string typed(5000, 'x');
  dialog.whileOpen = [&](TFakeProxyDialog& d) { d.host = typed; };
  h.logic->ConfigureProxyClick(dialog);
  ASSERT_EQ(h.Engine().proxyCommands.size(), 1u);
  EXPECT_EQ(h.Engine().proxyCommands[0].first, std::string(4096, 'x'));
}

TEST_F(ProxyCommand, DiagnosticModeFollowsTheHostTheEngineKeeps) {
  struct Case {
    const char* name;
    std::string typed;
    bool engineKeepsIt;
    bool mode;
  };
  const Case cases[] = {
      {"word", "plinkor", true, true},
      {"word, mixed case", "PlInKOR", true, true},
      {"other host switches it off", "proxy.example", true, false},
      {"word with a blank", "plinkor ", true, false},
      {"word the engine does not keep", "plinkor", false, false},
  };
  for (const Case& c : cases) {
    h.Engine().proxyHost = "proxy.local";
    h.Engine().keepProxy = c.engineKeepsIt ? std::function<void(TFakeEngine&, const std::string&, int32_t)>()
                                           : [](TFakeEngine&, const std::string&, int32_t) {};
    dialog.whileOpen = [&c](TFakeProxyDialog& d) { d.host = c.typed; };
    h.logic->ConfigureProxyClick(dialog);
    EXPECT_EQ(h.logic->UrlDiagnosticMode(), c.mode) << c.name;
  }
  // It acts from the next transfer on: the name shows the URL, which goes to the clipboard.
  h.Engine().keepProxy = nullptr;
  dialog.whileOpen = [](TFakeProxyDialog& d) { d.host = "PLINKOR"; };
  h.logic->ConfigureProxyClick(dialog);
  h.Request("A");
  EXPECT_EQ(h.window.name, "http://127.0.0.1/A");
  EXPECT_EQ(h.clipboard.text, "http://127.0.0.1/A");
}

TEST_F(ProxyCommand, WithoutAnEngineNothingIsShown) {
  THarness failed;
  failed.engines.loadResult = false;
  failed.dialogs.answers = {mrOk};
  failed.Create();
  failed.logic->ConfigureProxyClick(dialog);
  EXPECT_TRUE(dialog.shownHosts.empty());
}

TEST_F(ProxyCommand, CloseAskedForWhileTheDialogIsOpenWaitsUntilItIsDone) {
  bool deferred = false;
  dialog.whileOpen = [&](TFakeProxyDialog& d) {
    deferred = h.logic->DeferClose();
    d.host = "late.example";
  };
  h.logic->ConfigureProxyClick(dialog);
  EXPECT_TRUE(deferred);
  EXPECT_EQ(h.window.closePosts, 1);
  // The close comes later, from the message loop: the command itself still completes.
  EXPECT_EQ(h.Link().broadcasts, std::vector<std::string>{"proxy late.example:3128"});
}

TEST_F(ProxyCommand, ClientsTalkingDuringTheBroadcastFindTheWindowAtWork) {
  // A client's request arrives during the notice's synchronous sends: it is queued and started
  // with the proxy the engine now keeps.
  h.Link().duringSend = [&](const std::string&) {
    h.Request("A");
    EXPECT_TRUE(h.logic->DeferClose());
  };
  dialog.whileOpen = [](TFakeProxyDialog& d) { d.host = "plinkor"; };
  h.logic->ConfigureProxyClick(dialog);
  ASSERT_NE(h.logic->Current(), nullptr);
  EXPECT_TRUE(h.logic->UrlDiagnosticMode());
  EXPECT_EQ(h.window.name, "http://127.0.0.1/A");
  EXPECT_EQ(h.window.closePosts, 1);
}

}  // namespace
