// The one reading of an address: what is fetched and in which form, what is refused and why, and
// (under Windows) that WinHTTP reads the fetched form's host as the reading does.
#include <gtest/gtest.h>

#include <string>

#include "UrlHost.h"
#include "engine/RequestUrl.h"

#ifdef _WIN32
#include "WinHttpHost.h"
#endif

namespace {

TEST(RequestUrl, AcceptedFormsAreFetchedAsTheStandardReadsThem) {
  struct Case {
    const char* url;
    const char* fetch;
  } cases[] = {
      {"http://host/file", "http://host/file"},
      {"HTTP://Host.Example/File?A=1", "http://host.example/File?A=1"},  // the path keeps its case
      {"hTTpS://host", "https://host/"},
      {"http://host?x=1", "http://host/?x=1"},  // WinHTTP would read the host "host?x=1"
      {"http://host#f", "http://host/"},
      {"http://host/a#b?c", "http://host/a"},
      {"http://host?u:p@x/file", "http://host/?u:p@x/file"},  // WinHTTP would read the host "x"
      {"http://host#a@x/", "http://host/"},
      {"http://u:p@host?q@x/", "http://host/?q@x/"},
      {"http://u:p@host/f?a#b@c", "http://host/f?a"},
      // The user information is never sent.
      {"http://us%65r:p%40ss@host/f", "http://host/f"},
      {"http://user@host/", "http://host/"},
      {"http://host%40x@y/", "http://y/"},
      // Ports: empty is the default one; leading zeros go.
      {"http://host:/", "http://host/"},
      {"http://host:0080/x", "http://host:80/x"},
      {"https://host:65535/", "https://host:65535/"},
      // A host that ends in a number is an IPv4 address as the standard reads it.
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://0x7F.0.0.1:81/", "http://127.0.0.1:81/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://017.0.0.1/", "http://15.0.0.1/"},
      {"http://127.0.0.1./", "http://127.0.0.1/"},
      {"http://[::1]:81/", "http://[::1]:81/"},
      // Signs the standard allows in a domain, "\" after the path, and the "xn--" form.
      {"http://host;x/", "http://host;x/"},
      {"http://a_b.example/", "http://a_b.example/"},
      {"http://host/a\\b@x?c#d", "http://host/a\\b@x?c"},
      {"http://xn--bcher-kva.example/", "http://xn--bcher-kva.example/"},
      {"https://download.tarvenic.com/free/?interface=simpleMachine&file=VeskInstallerFiles\\versions%5Ffree.zip"
       "&usr=u&pwd=p&cd=&pc=0&size=0",
       "https://download.tarvenic.com/free/?interface=simpleMachine&file=VeskInstallerFiles\\versions%5Ffree.zip"
       "&usr=u&pwd=p&cd=&pc=0&size=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const TRequestUrl reading = ReadRequestUrl(c.url);
    EXPECT_TRUE(reading.Accepted) << reading.Reason;
    EXPECT_EQ(reading.Fetch, c.fetch);
    // The fetched form reads the same again.
    EXPECT_EQ(ReadRequestUrl(reading.Fetch).Fetch, reading.Fetch);
#ifdef _WIN32
    // Wine's WinHTTP reads only "[" from a bracketed address.
    if (HostOf(reading.Fetch)[0] != '[') {
      EXPECT_EQ(WinHttpHost(reading.Fetch), HostOf(reading.Fetch));
    }
#endif
  }
}

TEST(RequestUrl, RefusedFormsSayWhatIsWrong) {
  struct Case {
    const char* url;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"", "the address is empty"},
      {"ftp://host/", "the scheme \"ftp\" is not http or https"},
      {"file:///C:/x", "the scheme \"file\" is not http or https"},
      {"host/file", "does not start with a scheme"},
      {" http://host/", "starts with a blank"},
      {"http://ho\tst/", "control character"},  // the standard drops it, WinHTTP keeps it
      {"http://host/a\nb", "control character"},
      // The standard reads these like "//"; WinHTTP does not.
      {"http:/host/", "not followed by exactly \"//\""},
      {"http:\\\\host\\", "not followed by exactly \"//\""},
      {"http:host/", "not followed by exactly \"//\""},
      {"http:///host/", "not followed by exactly \"//\""},
      {"http:/\\host/", "not followed by exactly \"//\""},
      {"http://\\host/", "not followed by exactly \"//\""},
      // The standard ends the host at a "\", WinHTTP reads on.
      {"http://host\\@evil/", "a \"\\\" follows the host"},
      {"http://evil\\@host/path", "a \"\\\" follows the host"},
      {"http://host\\/", "a \"\\\" follows the host"},
      // The standard ends the user information at the last "@", WinHTTP at the first.
      {"http://user:p@ss@host/", "more than one \"@\""},
      {"http://u@h:s@x/", "more than one \"@\""},
      {"http://ho st/", "a blank"},
      {"http://a\x7F@host/", "control character"},
      {"http://ho%73t/", "the host \"ho%73t\" holds \"%\""},  // the standard decodes it
      {"http://a<b/", "holds \"<\""},
      {"http://a^b/", "holds \"^\""},
      {"http://a|b/", "holds \"|\""},
      {"http://a]b/", "holds \"]\""},
      {"http://host:8o/", "the port \"8o\" is not a number"},  // WinHTTP reads 8
      {"http://host:80:81/", "the port \"80:81\" is not a number"},
      {"http://user:pa/ss@host/", "the port \"pa\" is not a number"},
      {"http://host:65536/", "the port 65536 is above 65535"},
      {"http://host:99999999999999999999/", "is above 65535"},
      {"http://host:0/", "the port is 0"},
      {"http://host:000/", "the port is 0"},
      {"http://:80/", "no host"},
      {"http://user@/", "no host"},
      {"http://", "no host"},
      {"http://?x", "no host"},
      {"http://1.2.3.4.5/", "ends in a number but is not an IPv4 address"},
      {"http://256.0.0.1/", "ends in a number but is not an IPv4 address"},
      {"http://foo.09/", "ends in a number but is not an IPv4 address"},
      {"http://0x100000000/", "ends in a number but is not an IPv4 address"},
      {"http://1.16777216/", "ends in a number but is not an IPv4 address"},
      {"http://[::1/", "no closing \"]\""},
      {"http://[::1]x/", "goes on after its \"]\""},
      {"http://[host]/", "is not an IPv6 address"},
      {"http://[::1]:8x/", "the port \"8x\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const TRequestUrl reading = ReadRequestUrl(c.url);
    EXPECT_FALSE(reading.Accepted) << reading.Fetch;
    EXPECT_NE(reading.Reason.find(c.reason), std::string::npos) << reading.Reason;
    EXPECT_TRUE(reading.Fetch.empty());
    EXPECT_EQ(RefusedUrlError(reading), "ERROR: Refused address: " + reading.Reason);
  }
}

TEST(RequestUrl, WhereTheUserInformationStands) {
  const std::string url = "http://us:pw@host/a:b@c";
  const TRequestUrl reading = ReadRequestUrl(url);
  ASSERT_TRUE(reading.Accepted);
  EXPECT_EQ(reading.PasswordColon, url.find(':', 5));
  EXPECT_EQ(reading.UserInfoAt, url.find('@'));
  EXPECT_EQ(ReadRequestUrl("http://us@host/a:b@c").PasswordColon, std::string::npos);
  EXPECT_EQ(ReadRequestUrl("http://host:81/a:b@c").UserInfoAt, std::string::npos);
}

#ifdef _WIN32
// A text in the ANSI code page, as the program's texts are; empty when it cannot hold it.
std::string Ansi(const std::wstring& text) {
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, &lost);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, &lost);
  if (lost || n <= 0) return {};
  out.pop_back();
  return out;
}

// An international host is fetched in the "xn--" form the system converts it to, never
// percent-encoded; one whose characters the older rules and the standard convert apart is refused.
TEST(RequestUrl, InternationalHostsAreConvertedOrRefused) {
  const std::string lower = Ansi(L"http://b\u00FCcher.example/f");
  const std::string upper = Ansi(L"HTTP://B\u00DCCHER.Example/f");
  const std::string sharpS = Ansi(L"http://stra\u00DFe.example/");
  if (lower.empty() || upper.empty() || sharpS.empty()) GTEST_SKIP() << "the ANSI code page has no u umlaut";
  for (const std::string& url : {lower, upper}) {
    const TRequestUrl reading = ReadRequestUrl(url);
    EXPECT_TRUE(reading.Accepted) << reading.Reason;
    EXPECT_EQ(reading.Fetch, "http://xn--bcher-kva.example/f") << url;
  }
  const TRequestUrl refused = ReadRequestUrl(sharpS);
  EXPECT_FALSE(refused.Accepted);
  EXPECT_NE(refused.Reason.find("convert in two ways"), std::string::npos) << refused.Reason;
}
#else
TEST(RequestUrl, InternationalHostsAreRefusedWithoutTheSystemsConversion) {
  const TRequestUrl reading = ReadRequestUrl("http://b\xC3\xBC" "cher.example/");
  EXPECT_FALSE(reading.Accepted);
  EXPECT_NE(reading.Reason.find("beyond ASCII"), std::string::npos) << reading.Reason;
}
#endif

}  // namespace
