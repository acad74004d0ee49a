// Tests of the download service formats.
#include "engine/ServiceFormats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestSupport.h"

namespace {

struct InfoCase {
  const char* info;
  const char* f0;
  const char* f1;
  const char* name;
  int64_t sizeKB;
  int32_t a, b;
};

TEST(ServiceFormats, ParseDownloadInfo) {
  const InfoCase cases[] = {
      {"Apps|Tools|Editor|7|1234|9", "Apps", "Tools", "Editor", 1234, 7, 9},
      {"Apps|Tools|Editor|7|1234|9;ignored|x", "Apps", "Tools", "Editor", 1234, 7, 9},
      {"", "", "", "", 0, 0, 0},
      {"  |  |Name|0|0|0  ", "", "  ", "Name", 1, 0, 0},  // whole string trimmed, fields not
      {"a|b|c|0||0", "a", "b", "c", 0, 0, 0},            // empty size
      {"a|b|c|0|abc|0", "a", "b", "c", 0, 0, 0},         // not a number
      {"a|b|c|0|-1|0", "a", "b", "c", 0, 0, 0},
      {"a|b|c|0|-5|0", "a", "b", "c", -5, 0, 0},
      {"a|b|c|0|3000000000|0", "a", "b", "c", 3000000000LL, 0, 0},
      {"a|b|c|x|5|99999999999", "a", "b", "c", 5, 0, 0},  // A and B out of range or not numbers
      {"a|b|c|1|2|3|4|5", "a", "b", "c", 2, 1, 3},        // sixth field ends at the sixth "|"
      {"onlyname", "onlyname", "", "", 0, 0, 0},
      {";all ignored", "", "", "", 0, 0, 0},
      {"a|b|c| 12|  7| -3", "a", "b", "c", 7, 12, -3},    // leading blanks before numbers
  };
  for (const InfoCase& c : cases) {
    std::string f0 = "x", f1 = "x", name = "x";
    int64_t size = 77;
    int32_t a = 77, b = 77;
    ParseDownloadInfo(c.info, f0, f1, name, size, a, b);
    EXPECT_EQ(f0, c.f0) << c.info;
    EXPECT_EQ(f1, c.f1) << c.info;
    EXPECT_EQ(name, c.name) << c.info;
    EXPECT_EQ(size, c.sizeKB) << c.info;
    EXPECT_EQ(a, c.a) << c.info;
    EXPECT_EQ(b, c.b) << c.info;
  }
}

TEST(ServiceFormats, MakeDownloadInfoPutsSizeFifth) {
  EXPECT_EQ(MakeDownloadInfo("", "", "Name", 1234, 0, 0), "||Name|0|1234|0");
  EXPECT_EQ(MakeDownloadInfo("F0", "F1", "N", 2048, -1, 5), "F0|F1|N|-1|2048|5");
  EXPECT_EQ(MakeDownloadInfo("", "", "Orbalune Download Manager update", 2048, 0, 0),
            "||Orbalune Download Manager update|0|2048|0");
}

TEST(ServiceFormats, UrlEncodeEveryByte) {
  for (int c = 0; c < 256; ++c) {
    std::string in(1, static_cast<char>(c));
    bool kept = c == '.' || c == '/' || c == '\\' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                (c >= 'a' && c <= 'z');
    char expected[4];
    std::snprintf(expected, sizeof expected, "%%%02X", c);
    std::string want = c == ' ' ? "+" : kept ? in : expected;
    EXPECT_EQ(UrlEncode(in), want) << "byte " << c;
  }
  EXPECT_EQ(UrlEncode(""), "");
  EXPECT_EQ(UrlEncode("VeskInstallerFiles\\versions_free.zip"), "VeskInstallerFiles\\versions%5Ffree.zip");
  EXPECT_EQ(UrlEncode("a-b c~"), "a%2Db+c%7E");
}

TEST(ServiceFormats, PlusToSpace) {
  EXPECT_EQ(PlusToSpace("a+b+"), "a b ");
  EXPECT_EQ(PlusToSpace("%2B+x"), "%2B x");
  EXPECT_EQ(PlusToSpace(""), "");
}

TEST(ServiceFormats, SplitKeyValue) {
  struct Case {
    const char* line;
    bool upper;
    const char* key;
    const char* value;
  } cases[] = {
      {"  filesize  =  3145728 ", true, "FILESIZE", "3145728"},
      {"  filesize  =  3145728 ", false, "filesize", "3145728"},
      {"  No Equals Here ", true, "No Equals Here", ""},
      {"VeskDownload.dll = 1.2.0.0", true, "VESKDOWNLOAD.DLL", "1.2.0.0"},
      {"a=b=c", true, "A", "b=c"},
      {"=value", true, "", "value"},
      {"", true, "", ""},
      {"\tkey\t=\tv\r", true, "KEY", "v"},
  };
  for (const Case& c : cases) {
    std::string key = "x", value = "x";
    SplitKeyValue(c.line, c.upper, key, value);
    EXPECT_EQ(key, c.key) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

TEST(ServiceFormats, ParseServiceReply) {
  struct Case {
    std::string reply;
    int32_t code;
    std::string text;
  } cases[] = {
      {"ERRCODE=503&ERRMSG=Service+temporarily+unavailable", 503, "ERROR: Service temporarily unavailable"},
      {"errcode=404&errmsg=Not+found", 404, "ERROR: Not found"},
      {"ERRCODE=12", 12, kDefaultServiceError},              // no message: the default stays
      {"ERRMSG=Only+text", 0, "ERROR: Only text"},
      {"", 0, kDefaultServiceError},
      {"ERRCODE=abc&ERRMSG=%41+b", 0, "ERROR: %41 b"},        // not decoded further
      {"ERRCODE=1&ERRCODE=2&ERRMSG=a&ERRMSG=b", 2, "ERROR: b"},  // later parts win
      {" ERRCODE=7&ERRMSG= x ", 0, "ERROR:  x "},             // keys and values not trimmed
      {"noequals&&ERRCODE=9", 9, kDefaultServiceError},
      {"ERRMSG=", 0, "ERROR: "},
  };
  for (const Case& c : cases) {
    std::string text = "previous";
    EXPECT_EQ(ParseServiceReply(c.reply, text), c.code) << c.reply;
    EXPECT_EQ(text, c.text) << c.reply;
  }
}

TEST(ServiceFormats, ParseServiceReplyBounds) {
  // At most 16 parts and 4 KiB are read.
  std::string reply;
  for (int i = 0; i < 15; ++i) reply += "X=1&";
  std::string text;
  EXPECT_EQ(ParseServiceReply(reply + "ERRCODE=5", text), 5);
  EXPECT_EQ(ParseServiceReply(reply + "X=1&ERRCODE=5", text), 0);
  std::string longReply = "ERRCODE=1&ERRMSG=" + std::string(kServiceReplyMax, 'a') + "&ERRCODE=2";
  EXPECT_EQ(ParseServiceReply(longReply, text), 1);
  EXPECT_EQ(text.size(), std::string("ERROR: ").size() + kServiceReplyMax - std::string("ERRCODE=1&ERRMSG=").size());
}

TEST(ServiceFormats, ReadServiceReplyLine) {
  std::string path = testing::TempDir() + "vesk_reply_test.txt";
  auto write = [&](const std::string& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  };
  std::string line;
  write("ERRCODE=503&ERRMSG=Busy\r\nsecond line");
  ASSERT_TRUE(ReadServiceReplyLine(path, line));
  EXPECT_EQ(line, "ERRCODE=503&ERRMSG=Busy");
  write(std::string(10000, 'z'));
  ASSERT_TRUE(ReadServiceReplyLine(path, line));
  EXPECT_EQ(line.size(), kServiceReplyMax);
  write("");
  EXPECT_FALSE(ReadServiceReplyLine(path, line));
  std::remove(path.c_str());
  EXPECT_FALSE(ReadServiceReplyLine(path, line));
}

class ServiceUrlTest : public testing::Test {
protected:
  void SetUp() override { SetServiceSettings({"http://free.example/f/", "http://paid.example/p/", "ANON"}); }
  void TearDown() override { SetServiceSettings(DefaultServiceSettings()); }
};

TEST_F(ServiceUrlTest, BuildServiceUrl) {
  struct Case {
    std::string user, pwd;
    bool free;
    std::string expected;
  } cases[] = {
      {"bob", "secret", true,
       "http://free.example/f/?interface=simpleMachine&file=F&usr=bob&pwd=secret&cd=&pc=0&size=0"},
      {"   ", "", false, "http://paid.example/p/?interface=simpleMachine&file=F&usr=ANON&pwd=ANON&cd=&pc=0&size=0"},
      // Account texts are encoded; a leading blank of a non-empty password stays (as "+").
      {"a&b=c", " p%w", true,
       "http://free.example/f/?interface=simpleMachine&file=F&usr=a%26b%3Dc&pwd=+p%25w&cd=&pc=0&size=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildServiceUrl("F", c.user, c.pwd, "", 0, 0, c.free), c.expected);
  EXPECT_EQ(BuildServiceUrl(UrlEncode("VeskInstallerFiles\\downloader_free.veskinstaller"), "u", "p", "cd", -3,
                            int64_t{5000000000}, false),
            "http://paid.example/p/?interface=simpleMachine&file=VeskInstallerFiles\\downloader%5Ffree.veskinstaller"
            "&usr=u&pwd=p&cd=cd&pc=-3&size=5000000000");
}

TEST(ServiceFormats, DefaultSettingsAreUsable) {
  TServiceSettings s = DefaultServiceSettings();
  EXPECT_EQ(NormalizeBaseUrl(s.FreeBaseUrl), s.FreeBaseUrl);
  EXPECT_EQ(NormalizeBaseUrl(s.PaidBaseUrl), s.PaidBaseUrl);
  EXPECT_EQ(s.FallbackAccount.size(), 4u);
}

TEST(ServiceFormats, NormalizeBaseUrl) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://127.0.0.1:8080/free/", "http://127.0.0.1:8080/free/"},
      {" https://host/path ", "https://host/path/"},
      {"http://host", "http://host/"},
      {"ftp://host/", ""},
      {"http:///nohost/", ""},
      {"http://host/a b/", ""},
      {"http://host/?q=1", ""},
      {"HTTP://Host.Example:0443/Free/", "http://host.example:443/Free/"},  // as it is fetched
      // Base URLs that read two ways, or carry what a base URL cannot.
      {"https://download.example.com\\@evil.example/free/", ""},
      {"https://host/free\\x/", ""},
      {"https://user@host/free/", ""},
      {"http:/host/free/", ""},
      {"http://host:8o/", ""},
      {"http://b\xFC" "cher.example/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeBaseUrl(c.in), c.out) << c.in;
}

TEST(ServiceFormats, GetHostRoot) {
  struct Case {
    const char* dir;
    const char* root;
  } cases[] = {
      {"C:\\A\\B\\C\\D\\", "C:\\A\\"},
      {"C:\\A\\", "C:\\"},  // one level below the root
      {"C:\\", "C:\\"},
      {"C:\\A\\B\\C\\", "C:\\"},
      {"C:\\A\\.\\B\\C\\D\\E\\", "C:\\A\\B\\"},
      {"D:/x/y/z/w/", "D:\\x\\"},
      {"\\\\server\\share\\a\\b\\c\\d\\", "\\\\server\\share\\a\\"},
      {"\\\\server\\share\\a\\", "\\\\server\\share\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetHostRoot(c.dir), c.root) << c.dir;
}

}  // namespace
