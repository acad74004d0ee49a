// Path routines: the trailing backslash.
#include "util/Paths.h"

#include <gtest/gtest.h>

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

}  // namespace
