// The command line: splitting it as the class library does, and the "-HANDLE" option.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Params = std::vector<std::string>;

TEST(CommandLine, SplitsOnBlanksWithQuotesTogglingAndPlainBackslashes) {
  const std::pair<std::string, Params> cases[] = {
      {"prog.exe", {"prog.exe"}},
      {"  \"C:\\Program Files\\prog.exe\"  -HANDLE   42 ", {"C:\\Program Files\\prog.exe", "-HANDLE", "42"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"C:\\A\\\" next", {"p", "C:\\A\\", "next"}},  // a backslash does not escape the quote
      {"p \"\"", {"p", ""}},
      {"p\t-handle\t7", {"p", "-handle", "7"}},
      {"", {}},
  };
  for (const auto& [line, params] : cases) EXPECT_EQ(SplitCommandLine(line), params) << line;
}

TEST(CommandLine, HandleOption) {
  const std::pair<Params, int32_t> cases[] = {
      {{"p", "-HANDLE", "4242"}, 4242},
      {{"p", "-handle", "4242"}, 4242},
      {{"p", "-Handle", "4242"}, 4242},
      {{"p", "-HANDLE", "window"}, 0},
      {{"p", "-HANDLE", "1", "-HANDLE", "2"}, 2},
      {{"p", "-HANDLE"}, 0},                      // the last parameter is never an option
      {{"p", "x", "-HANDLE"}, 0},
      {{"p", "-HANDLE", "-HANDLE", "5"}, 0},      // the value is consumed, never an option
      {{"p", "-HANDLE", "$10"}, 16},
      {{"p", "-HANDLE", " 12"}, 12},
      {{"p", "-HANDLE", "12 "}, 0},
      {{"p", "-HANDLE", "-7"}, -7},
      {{"p", "-HANDLE", "4294967296"}, 0},
      {{"p", "other", "3"}, 0},
      {{}, 0},
  };
  for (const auto& [params, handle] : cases) {
    std::string text;
    for (const std::string& p : params) text += "[" + p + "]";
    EXPECT_EQ(ParseCommandLine(params), handle) << text;
  }
}

}  // namespace
