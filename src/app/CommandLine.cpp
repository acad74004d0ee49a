// Command-line splitting and the "-HANDLE" option.
#include "app/CommandLine.h"

#include "util/AbcString.h"
#include "util/StrConv.h"

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> params;
  size_t i = 0, n = commandLine.size();
  // Every byte up to the space, control characters included, separates parameters; the unsigned
  // cast keeps bytes above 127 from counting as blanks.
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  for (;;) {
    while (i < n && isBlank(commandLine[i])) ++i;
    if (i >= n) break;
    std::string param;
    bool quoted = false;
    // Inside quotes, blanks belong to the parameter. For example, a"b c"d becomes the single
    // parameter ab cd.
    while (i < n && (quoted || !isBlank(commandLine[i]))) {
      if (commandLine[i] == '"')
        quoted = !quoted;
      else
        param += commandLine[i];
      ++i;
    }
    // A quoted empty pair, "", still adds an empty parameter.
    params.push_back(param);
  }
  return params;
}

int32_t ParseCommandLine(const std::vector<std::string>& params) {
  int32_t clientHandle = 0;
  // Leaving out the last parameter means the one read after "-HANDLE" always exists. With {prog,
  // -handle, 42}, count is 2, i=1 matches and "42" is read; with {prog, -handle}, count is 1 and
  // the loop never runs.
  size_t count = params.empty() ? 0 : params.size() - 1;  // parameter 0 is the program
  for (size_t i = 1; i < count; ++i) {
    if (AsciiUpper(params[i]) == "-HANDLE") {
      ++i;
      clientHandle = StrToIntDef(params[i], 0);
    }
  }
  return clientHandle;
}
