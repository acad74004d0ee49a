// The account of service URLs: removed for storing, masked for showing, filled in at start, and
// never handed to another host.
#include <gtest/gtest.h>

#include "UrlHost.h"
#include "engine/RequestUrl.h"
#include "engine/ServiceAccount.h"
#include "engine/ServiceFormats.h"

#ifdef _WIN32
#include "WinHttpHost.h"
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
      {"ftp://bob:p@ss@host", "ftp:@host", "ftp:*****@host"},  // refused: the scheme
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


// The password of the user information goes whole, however a reader ends it: the URL standard
// at the last "@" before a "/", "\", "?" or "#", WinHTTP at the first "@" before a "/", and any
// reading of a URL whose scheme is not followed by exactly "//". A fetched URL keeps its host
// (the fetched forms of the URL, its stored and its shown form are one); a refused one loses
// everything up to the last "@" any reading ends user information at, and stays refused.
TEST_F(ServiceAccount, TheUserInfoPasswordGoesWholeAsAnyReaderEndsIt) {
  struct Case {
    std::string url, stored, shown;
    bool accepted;
  } cases[] = {
      // Refused: the scheme is not followed by exactly "//".
      {"http:/user:secretA@host/a", "http:@host/a", "http:*****@host/a", false},
      {"http:\\\\user:secretB@host\\b", "http:@host\\b", "http:*****@host\\b", false},
      {"http:user:secretC@host/c", "http:@host/c", "http:*****@host/c", false},
      {"http:///user:secretD@host/d", "http:@host/d", "http:*****@host/d", false},
      {"HTTP:/user:secret@host/", "HTTP:@host/", "HTTP:*****@host/", false},
      {"http:/host/?mail=a@b", "http:/host/?mail=a@b", "http:/host/?mail=a@b", false},  // a query's "@"
      // Refused before the path: a "/" in the password makes the port "pa".
      {"http://user:pa/ss@host/", "http:@host/", "http:*****@host/", false},
      {"http://user:p@ss@host/", "http:@host/", "http:*****@host/", false},  // WinHTTP: host "ss@host"
      {"http://u:a@b@c@host/", "http:@host/", "http:*****@host/", false},
      {"http://u@h:s@x/", "http:@x/", "http:*****@x/", false},                       // WinHTTP: port "s@x"
      {"http://u:secret@host\\p@x/", "http:@x/", "http:*****@x/", false},            // WinHTTP: "host\p@x"
      {"http://u:secret@host\\p/f?a=1", "http:@host\\p/f?a=1", "http:*****@host\\p/f?a=1", false},
      {"http://u:s\\x@host/", "http:@host/", "http:*****@host/", false},
      {"http://u:p w@host/", "http:@host/", "http:*****@host/", false},
      {"ftp://host?u:secret@x/", "ftp:@x/", "ftp:*****@x/", false},                   // WinHTTP: password "secret"
      {"http://host\\p@x/", "http:@x/", "http:*****@x/", false},
      {"http://u:@@host/", "http:@host/", "http:*****@host/", false},
      // Fetched: the password goes with its colon, the user name stays.
      {"http://user:p%40ss@host/", "http://user@host/", "http://user:*****@host/", true},  // "@" written %40
      {"http://u:s:t@host:81/f", "http://u@host:81/f", "http://u:*****@host:81/f", true},  // password "s:t"
      {"http://u:s@host/a:b@c", "http://u@host/a:b@c", "http://u:*****@host/a:b@c", true},  // the path's "@"
      {"https://u:s@host?q@x/", "https://u@host?q@x/", "https://u:*****@host?q@x/", true},
      {"http://u:s@h?pwd=abc@x/", "http://u@h?pwd=", "http://u:*****@h?pwd=*****", true},
      // Passwords only WinHTTP would read in the URL as given, after a "?" or "#" in its authority.
      {"http://host?u:secret@x/file", "http://host?u@x/file", "http://host?u:*****@x/file", true},
      {"http://host#u:secret@x/", "http://host#u@x/", "http://host#u:*****@x/", true},
      {"http://host?a=1&u:secret@x", "http://host?a=1&u@x", "http://host?a=1&u:*****@x", true},
      // No password: a user name alone, or an empty password.
      {"http://u@host:81/", "http://u@host:81/", "http://u@host:81/", true},
      {"http://u:@host/", "http://u:@host/", "http://u:@host/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string stored = WithoutAccount(c.url);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(MaskPassword(c.url), c.shown);
    const TRequestUrl reading = ReadRequestUrl(c.url);
    EXPECT_EQ(reading.Accepted, c.accepted) << reading.Reason;
    EXPECT_EQ(ReadRequestUrl(stored).Accepted, c.accepted);
    EXPECT_EQ(ReadRequestUrl(c.shown).Accepted, c.accepted);
    if (!c.accepted) continue;
    const std::string host = ReadRequestUrl(c.url).Fetch;
    EXPECT_EQ(HostOf(ReadRequestUrl(stored).Fetch), HostOf(host));
    EXPECT_EQ(HostOf(ReadRequestUrl(c.shown).Fetch), HostOf(host));
#ifdef _WIN32
    EXPECT_EQ(WinHttpHost(ReadRequestUrl(c.shown).Fetch), HostOf(host));
#endif
  }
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
