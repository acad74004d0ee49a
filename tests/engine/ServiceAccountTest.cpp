// The account of service URLs: removed for storing, masked for showing, filled in at start, and
// never handed to another host.
#include <gtest/gtest.h>

#include "engine/ServiceAccount.h"
#include "engine/ServiceFormats.h"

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
      {"ftp://bob:p@ss@host", "ftp://bob@host", "ftp://bob:*****@host"},
      {"http://bob@host/f", "http://bob@host/f", "http://bob@host/f"},
      {"http://bob:@host/f", "http://bob:@host/f", "http://bob:@host/f"},
      {"http://host/a:b@c", "http://host/a:b@c", "http://host/a:b@c"},
      // Names as the server decodes them.
      {"http://host/get?p%77d=secret&%55sr=me", "http://host/get?p%77d=&%55sr=", "http://host/get?p%77d=*****&%55sr=me"},
      {"http://host/get?pw%4=secret", "http://host/get?pw%4=secret", "http://host/get?pw%4=secret"},
      // A fragment is stored and shown with the URL.
      {"http://host/get?a=1#&pwd=secret", "http://host/get?a=1#&pwd=", "http://host/get?a=1#&pwd=*****"},
      {"http://host/get#x?pwd=secret&usr=me", "http://host/get#x?pwd=&usr=", "http://host/get#x?pwd=*****&usr=me"},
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
