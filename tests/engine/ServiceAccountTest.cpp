// The account of service URLs: removed for storing, masked for showing, filled in at start, and
// never handed to another host.
#include <gtest/gtest.h>

#include "engine/ServiceAccount.h"
#include "engine/ServiceFormats.h"

#ifdef _WIN32
#include <windows.h>
#include <winhttp.h>
#endif

namespace {

class ServiceAccount : public testing::Test {
protected:
  void SetUp() override { SetServiceSettings({"http://free.example/f/", "https://paid.example/p/", "ANON"}); }
  void TearDown() override { SetServiceSettings(DefaultServiceSettings()); }
};

const std::string kPackage = "https://paid.example/p/?interface=simpleMachine&file=F";

TEST_F(ServiceAccount, WithoutAccountAndMaskPassword) {
  struct Case {
    std::string url, stored, shown;
  } cases[] = {
      {kPackage + "&usr=bob&pwd=s%26cret&cd=&pc=0&size=7", kPackage + "&usr=&pwd=&cd=&pc=0&size=7",
       kPackage + "&usr=bob&pwd=*****&cd=&pc=0&size=7"},
      // Any URL with a password loses it, a client's to another host as well; names in any case.
      {"http://other.example/get?PWD=x&Usr=me", "http://other.example/get?PWD=&Usr=",
       "http://other.example/get?PWD=*****&Usr=me"},
      {"http://other.example/get?usr=me&pwd=x#part", "http://other.example/get?usr=&pwd=#part",
       "http://other.example/get?usr=me&pwd=*****#part"},
      // Nothing to hide: an empty password, a parameter that only ends in "pwd", no query.
      {kPackage + "&usr=bob&pwd=&cd=", kPackage + "&usr=bob&pwd=&cd=", kPackage + "&usr=bob&pwd=&cd="},
      {"http://x/?oldpwd=1&usr=a", "http://x/?oldpwd=1&usr=a", "http://x/?oldpwd=1&usr=a"},
      {"http://x/file.zip", "http://x/file.zip", "http://x/file.zip"},
      {"http://x/pwd=secret", "http://x/pwd=secret", "http://x/pwd=secret"},
      // A password in the user information goes; the user name stays.
      {"http://bob:secret@host/f?x=1", "http://bob@host/f?x=1", "http://bob:*****@host/f?x=1"},
      {"ftp://bob:p@ss@host", "ftp://bob@@host", "ftp://bob:*****@*****@host"},  // refused: two "@"
      {"http://bob@host/f", "http://bob@host/f", "http://bob@host/f"},
      {"http://bob:@host/f", "http://bob:@host/f", "http://bob:@host/f"},
      {"http://host/a:b@c", "http://host/a:b@c", "http://host/a:b@c"},
      // Names as the server decodes them.
      {"http://host/get?p%77d=secret&%55sr=me", "http://host/get?p%77d=&%55sr=", "http://host/get?p%77d=*****&%55sr=me"},
      {"http://host/get?pw%4=secret", "http://host/get?pw%4=secret", "http://host/get?pw%4=secret"},
      // A fragment is stored and shown with the URL.
      {"http://host/get?a=1#&pwd=secret", "http://host/get?a=1#&pwd=", "http://host/get?a=1#&pwd=*****"},
      {"http://host/get#x?pwd=secret&usr=me", "http://host/get#x?pwd=&usr=me", "http://host/get#x?pwd=*****&usr=me"},
      // A password in the fragment goes alone: the query that the service receives stays whole.
      {kPackage + "&usr=bob&cd=#pwd=x", kPackage + "&usr=bob&cd=#pwd=", kPackage + "&usr=bob&cd=#pwd=*****"},
      {kPackage + "&usr=bob&pwd=&cd=#a&pwd=x&usr=bob", kPackage + "&usr=bob&pwd=&cd=#a&pwd=&usr=bob",
       kPackage + "&usr=bob&pwd=&cd=#a&pwd=*****&usr=bob"},
      // One in the query takes the query's user name along, whatever the fragment holds.
      {"http://x/?usr=me&pwd=s#usr=me&pwd=t", "http://x/?usr=&pwd=#usr=me&pwd=", "http://x/?usr=me&pwd=*****#usr=me&pwd=*****"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutAccount(c.url), c.stored) << c.url;
    EXPECT_EQ(MaskPassword(c.url), c.shown) << c.url;
  }
}

TEST_F(ServiceAccount, ServiceUrls) {
  EXPECT_TRUE(IsServiceUrl(kPackage));
  EXPECT_TRUE(IsServiceUrl("HTTP://FREE.example/f/?x"));
  EXPECT_FALSE(IsServiceUrl("http://free.example/other/?x"));
  EXPECT_FALSE(IsServiceUrl("http://free.example.evil/f/?x"));
  EXPECT_FALSE(IsServiceUrl(""));
}

TEST_F(ServiceAccount, WithAccountFillsOnlyAStrippedServiceUrl) {
  struct Case {
    std::string url, user, pwd, expected;
  } cases[] = {
      {kPackage + "&usr=&pwd=&cd=&pc=0", "a b", "p&w=d", kPackage + "&usr=a+b&pwd=p%26w%3Dd&cd=&pc=0"},
      {kPackage + "&usr=&pwd=&cd=&pc=0", " ", "", kPackage + "&usr=ANON&pwd=ANON&cd=&pc=0"},
      // A URL that came with its own account keeps it.
      {kPackage + "&usr=me&pwd=&cd=", "a", "b", kPackage + "&usr=me&pwd=&cd="},
      {kPackage + "&usr=&pwd=mine", "a", "b", kPackage + "&usr=&pwd=mine"},
      {kPackage + "&cd=&pc=0", "a", "b", kPackage + "&cd=&pc=0"},
      // The account never goes to another host.
      {"http://other.example/f/?usr=&pwd=", "a", "b", "http://other.example/f/?usr=&pwd="},
      // A fragment never reaches the service: it gets no account.
      {kPackage + "#usr=&pwd=", "a", "b", kPackage + "#usr=&pwd="},
  };
  for (const Case& c : cases) EXPECT_EQ(WithAccount(c.url, c.user, c.pwd), c.expected) << c.url;
}

// What a stored item sends after a restart: the stored URL marks the account as removed when it
// differs from the URL, and the transfer's start then gives the engine's account to WithAccount.
TEST_F(ServiceAccount, AfterARestartTheQueryGoesAsItCameOrWithTheAccount) {
  struct Case {
    std::string url, sent;
  } cases[] = {
      // The fragment's password went alone: the query's user name and empty password stay.
      {kPackage + "&usr=bob&cd=&pc=0#pwd=x", kPackage + "&usr=bob&cd=&pc=0#pwd="},
      {kPackage + "&usr=bob&pwd=&cd=#pwd=x", kPackage + "&usr=bob&pwd=&cd=#pwd="},
      // The query's password went with its user name: both come back from the engine.
      {kPackage + "&usr=bob&pwd=secret&cd=#pwd=x", kPackage + "&usr=eng&pwd=key&cd=#pwd="},
      {kPackage + "&usr=bob&pwd=secret&cd=", kPackage + "&usr=eng&pwd=key&cd="},
      // Nothing removed: the URL goes as it came.
      {kPackage + "&usr=bob&pwd=&cd=", kPackage + "&usr=bob&pwd=&cd="},
  };
  for (const Case& c : cases) {
    const std::string stored = WithoutAccount(c.url);
    const bool accountRemoved = stored != c.url;
    EXPECT_EQ(accountRemoved ? WithAccount(stored, "eng", "key") : stored, c.sent) << c.url;
  }
}

#ifdef _WIN32
// The host that WinHTTP, which the engine hands each URL to, reads from a URL.
std::string WinHttpHost(const std::string& url) {
  std::wstring wide(url.begin(), url.end());
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    ADD_FAILURE() << "WinHttpCrackUrl refused " << url << ": error " << GetLastError();
    return {};
  }
  return std::string(parts.lpszHostName, parts.lpszHostName + parts.dwHostNameLength);
}
#endif

// The password of the user information goes whole, however a reader ends it: the URL standard
// at the last "@" before a "/", "\", "?" or "#", WinHTTP at the first "@" before a "/". A URL the
// two read alike keeps its host; one they read two ways (refused) stays refused when stored, its
// delimiters kept. The comments give the host as WinHTTP reads the original.
TEST_F(ServiceAccount, TheUserInfoPasswordGoesWholeAsEitherReaderEndsIt) {
  struct Case {
    std::string url, stored, shown;
  } cases[] = {
      {"http://user:p%40ss@host/", "http://user@host/", "http://user:*****@host/"},     // "@" written %40
      {"http://u:s:t@host:81/f", "http://u@host:81/f", "http://u:*****@host:81/f"},    // password "s:t"
      {"http://u:s@host/a:b@c", "http://u@host/a:b@c", "http://u:*****@host/a:b@c"},  // the path's "@" is no delimiter
      {"http://user:p@ss@host/", "http://user@@host/", "http://user:*****@*****@host/"},  // "ss@host"
      {"http://u:a@b@host/", "http://u@@host/", "http://u:*****@*****@host/"},           // "b@host"
      {"http://u:a@b@c@host/", "http://u@@@host/", "http://u:*****@*****@*****@host/"},   // "b@c@host"
      {"http://u@h:s@x/", "http://u@h@x/", "http://u@h:*****@x/"},                       // "h", port "s@x"
      {"http://u:secret@host\\p@x/", "http://u@\\@x/", "http://u:*****@*****\\*****@x/"},  // "host\p@x"
      {"http://u:secret@host\\p/f?a=1", "http://u@host\\p/f?a=1", "http://u:*****@host\\p/f?a=1"},
      {"http://u:s\\x@host/", "http://u\\@host/", "http://u:*****\\*****@host/"},  // "host"
      {"https://u:s@host?q@x/", "https://u@?@x/", "https://u:*****@*****?*****@x/"},  // "host?q@x"
      {"http://u:s@h?pwd=abc@x/", "http://u@?@x/", "http://u:*****@*****?*****@x/"},  // a query in it
      {"http://u:p w@host/", "http://u @host/", "http://u:***** *****@host/"},  // "host", a blank kept
      // Passwords that only WinHTTP reads, after a "?" or "#" in its authority.
      {"http://host?u:secret@x/file", "http://host?u@x/file", "http://host?u:*****@x/file"},  // "x"
      {"http://host#u:secret@x/", "http://host#u@x/", "http://host#u:*****@x/"},              // "x"
      {"http://host?a=1&u:secret@x", "http://host?a=1&u@x", "http://host?a=1&u:*****@x"},     // "x"
      // No password: a user name alone, with a delimiter, or an empty password.
      {"http://host\\p@x/", "http://host\\p@x/", "http://host\\p@x/"},
      {"http://u@host:81/", "http://u@host:81/", "http://u@host:81/"},
      {"http://u:@@host/", "http://u@@host/", "http://u:@@host/"},
  };
  for (const Case& c : cases) {
    const std::string stored = WithoutAccount(c.url);
    EXPECT_EQ(stored, c.stored) << c.url;
    EXPECT_EQ(MaskPassword(c.url), c.shown) << c.url;
    const bool refused = AuthorityReadsTwoWays(c.url);
    EXPECT_EQ(AuthorityReadsTwoWays(stored), refused) << c.url;
    EXPECT_EQ(AuthorityReadsTwoWays(c.shown), refused) << c.url;
#ifdef _WIN32
    if (!refused) {
      const std::string host = WinHttpHost(c.url);
      EXPECT_FALSE(host.empty()) << c.url;
      EXPECT_EQ(WinHttpHost(stored), host) << c.url;
      EXPECT_EQ(WinHttpHost(c.shown), host) << c.url;
    }
#endif
  }
}

// A URL is refused when WinHTTP could read another authority from it than the URL standard does:
// a sign in the authority (up to the first "/") that one of them takes for a delimiter or drops
// and the other does not. The third column is the host WinHTTP reads; for a refused URL the
// comment gives the one a reader sees.
TEST_F(ServiceAccount, AuthorityReadTwoWaysIsFound) {
  struct Case {
    std::string url;
    bool twoWays;
    std::string winHttpHost;
  } cases[] = {
      {"http://host\\@evil/", true, "evil"},        // "host"
      {"http://evil\\@host/path", true, "host"},    // "evil"
      {"http://host\\p@x/", true, "x"},             // "host", path "/p@x/"
      {"http://host\\/", true, "host\\"},           // "host"
      {"http://host?u:p@x/file", true, "x"},         // "host"
      {"http://host#a@x/", true, "x"},               // "host"
      {"https://host?a=1", true, "host?a=1"},        // "host"
      {"http://host#top", true, "host#top"},         // "host"
      {"http://u:p@host?q@x/", true, "host?q@x"},    // "host"
      {"http://user:p@ss@host/", true, "ss@host"},   // "host", password "p@ss"
      {"http://u@h:s@x/", true, "h"},                // "x", user "u@h"
      {"http://ho\tst/", true, "ho\tst"},            // "host": tabs and line breaks are dropped
      {"http://a\n@host/", true, "host"},            // "host", but no user "a\n"
      {"http://ho st/", true, "ho st"},              // none: the standard refuses a blank in a host
      {"http://ho%73t/", true, "ho%73t"},            // "host": decoded
      {"http://host:8o/", true, "host"},             // the standard refuses the port, WinHTTP reads 8
      {"http://host:80:81/", true, "host"},          // the standard refuses the port, WinHTTP reads 80
      {"http://host/file?u:p@x/", false, "host"},
      {"http://host/a\\b@x?c#d", false, "host"},
      {"http://u:p@host/f?a#b@c", false, "host"},
      {"http://user:p%40ss@host/", false, "host"},
      {"http://host%40x@y/", false, "y"},
      {"http://host;x/", false, "host;x"},
      {"http://host", false, "host"},
      {"http://host:81/", false, "host"},
      {"http://host:/", false, "host"},
      {kPackage + "&usr=bob&pwd=s", false, "paid.example"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AuthorityReadsTwoWays(c.url), c.twoWays) << c.url;
#ifdef _WIN32
    EXPECT_EQ(WinHttpHost(c.url), c.winHttpHost) << c.url;
#endif
  }
  EXPECT_FALSE(AuthorityReadsTwoWays(""));
  EXPECT_FALSE(AuthorityReadsTwoWays("file?x://y"));  // no authority
  // A bracketed address keeps its colons; Wine's WinHTTP reads only "[" as its host, so it gets
  // no host column.
  EXPECT_FALSE(AuthorityReadsTwoWays("http://[::1]:81/"));
  EXPECT_TRUE(AuthorityReadsTwoWays("http://[::1]:8x/"));
}

TEST_F(ServiceAccount, StoredThenStartedGivesTheBuiltUrlBack) {
  for (bool free : {true, false}) {
    std::string built =
        BuildServiceUrl(UrlEncode("VeskInstallerFiles\\x.zip"), "vesk user", "p&ss=w%rd+", "", 0, 12, free);
    std::string stored = WithoutAccount(built);
    EXPECT_EQ(stored.find("vesk+user"), std::string::npos);
    EXPECT_EQ(stored.find("p%26ss"), std::string::npos);
    EXPECT_EQ(WithAccount(stored, "vesk user", "p&ss=w%rd+"), built);
  }
}

}  // namespace
