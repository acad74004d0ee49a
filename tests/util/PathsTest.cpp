// Path routines: the trailing backslash and the temporary folder over a stand-in system call.
#include "util/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

TEST(AddBackslash, AppendsOnlyWhenMissing) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\\"},           {"C:\\dir", "C:\\dir\\"}, {"C:\\dir\\", "C:\\dir\\"},
      {"\\", "\\"},         {"C:", "C:\\"},           {"Software/Key", "Software/Key\\"},
      {"a\\\\", "a\\\\"},
  };
  for (const auto& [path, expected] : cases) {
    std::string p = path;
    AddBackslash(p);
    EXPECT_EQ(p, expected) << path;
  }
}

// A stand-in for GetTempPathA: reports Text as the system call does, or fails when Fail is set.
struct TFakeTempPath {
  static inline std::string Text;
  static inline bool Fail = false;
  static uint32_t Call(uint32_t size, char* buffer) {
    if (Fail) return 0;
    if (Text.size() + 1 > size) return static_cast<uint32_t>(Text.size() + 1);
    std::copy(Text.begin(), Text.end(), buffer);
    buffer[Text.size()] = '\0';
    return static_cast<uint32_t>(Text.size());
  }
};

TEST(TempDirFrom, AddsTheBackslashOnlyWhenMissing) {
  const std::string fits(254, 'a'), longer(300, 'b');
  const struct {
    std::string text;
    bool fail;
    std::string expected;
  } cases[] = {
      {"C:\\Temp", false, "C:\\Temp\\"},                 // the system gave no backslash
      {"C:\\Temp\\", false, "C:\\Temp\\"},               // already there
      {"C:\\Temp", true, ""},                             // the call failed
      {"", false, ""},                                     // an empty path stays empty
      {std::string("C:\\T\0xyz", 8), false, "C:\\T\\"},    // up to the first zero byte
      {fits, false, fits + "\\"},                          // the first buffer holds 254 and the zero
      {longer, false, longer + "\\"},                      // a second, larger buffer
  };
  for (const auto& c : cases) {
    TFakeTempPath::Text = c.text;
    TFakeTempPath::Fail = c.fail;
    EXPECT_EQ(TempDirFrom(&TFakeTempPath::Call), c.expected) << c.text.size() << (c.fail ? " failing" : "");
  }
  TFakeTempPath::Fail = false;
}

}  // namespace
