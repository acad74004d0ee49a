// Version strings: parsing into 16-bit parts, comparison and the short display form.
#include "util/VersionFunc.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseVersion, Table) {
  struct Case {
    const char* text;
    TVersion expected;
  };
  // Each part keeps its low 16 bits, so 70000 becomes 70000 - 65536 = 4464 and -1 becomes 65535. A
  // trailing blank or a number beyond 32 bits makes its part 0, while a leading blank is accepted.
  // With no dot, "1, 0, 9, 0" is a single part that fails to parse, so all four parts are 0.
  const Case cases[] = {
      {"1.2.3.4", {{1, 2, 3, 4}}},      {"1.2", {{1, 2, 0, 0}}},
      {"", {{0, 0, 0, 0}}},             {"1.2.3.4.5", {{1, 2, 3, 4}}},
      {"1..3", {{1, 0, 3, 0}}},         {"a.2", {{0, 2, 0, 0}}},
      {"70000", {{4464, 0, 0, 0}}},     {" 7", {{7, 0, 0, 0}}},
      {"7 ", {{0, 0, 0, 0}}},           {"65535.65536", {{65535, 0, 0, 0}}},
      {"-1.$10.0x20.x30", {{65535, 16, 32, 48}}},
      {"1, 0, 9, 0", {{0, 0, 0, 0}}},   {"1.", {{1, 0, 0, 0}}},
      {".5", {{0, 5, 0, 0}}},           {"99999999999.1", {{0, 1, 0, 0}}},
  };
  for (const Case& c : cases) {
    TVersion v;
    v.Parts[0] = 9;  // every part is set by the parse
    ParseVersion(c.text, v);
    EXPECT_EQ(v, c.expected) << '"' << c.text << '"';
  }
}

TEST(CompareVersions, Table) {
  struct Case {
    const char *a, *b;
    int32_t expected;
  };
  // Missing parts count as 0, and parts compare from first to last, so "1.10" beats "1.9" and "2"
  // beats any 1.x version.
  const Case cases[] = {
      {"1.2", "1.2.0.0", 0},  {"1.10", "1.9", 1},    {"2.0", "10.0", -1},
      {"1.0.0.1", "1.0", 1},  {"1.0", "1.0.0.1", -1}, {"", "0.0.0.0", 0},
      {"65535", "1", 1},      // parts compare unsigned
      {"1.2.3.4", "1.2.3.5", -1}, {"2", "1.65535.65535.65535", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(FormatVersion, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.2.3.4", "1.2.3.4"}, {"1.2.0.4", "1.2.0.4"}, {"1.2.3.0", "1.2.3"}, {"1.2.0.0", "1.2"},
      {"1", "1.0"},           {"", "0.0"},            {"01.002", "1.2"},    {"1.0.9.0", "1.0.9"},
      {"-1.65535", "65535.65535"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(FormatVersion(text), expected) << text;
}

}  // namespace
