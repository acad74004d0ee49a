// What veskclient and veskwatch share: output lines, number and option reading, main's frame.
#include "ToolOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Used in error lines until RunTool sets the tool's name.
const char* toolName = "tool";

}  // namespace

void Print(const std::string& line) {
  // Each line is flushed so a process reading through a pipe sees it at once.
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void PrintError(const std::string& line) {
  std::fputs((std::string(toolName) + ": " + line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// Base 0 makes "0x1F" 31 and "010" octal 8; leading spaces and a sign pass, trailing text such as
// "12ms" fails, and overflow fails through ERANGE.
bool ParseNumber(const std::string& text, int64_t minimum, int64_t maximum, int64_t& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum) return false;
  value = parsed;
  return true;
}

bool TArguments::Value(const std::string& option, std::string& value, std::string& error) {
  if (Done()) {
    error = "option " + option + " needs a value";
    return false;
  }
  value = Next();
  return true;
}

// Any other word gives NotCommon without consuming anything from args.
TOptionRead ReadCommonOption(const std::string& word, TArguments& args, TCommonOptions& options, std::string& error) {
  if (word != "--stamp-key" && word != "--timeout") return TOptionRead::NotCommon;
  std::string value;
  if (!args.Value(word, value, error)) return TOptionRead::Failed;
  if (word == "--stamp-key") {
    options.stamp.KeyPath = value;
    return TOptionRead::Read;
  }
  int64_t ms = 0;
  // The range 1 to INT32_MAX keeps the cast to uint32_t below exact.
  if (!ParseNumber(value, 1, INT32_MAX, ms)) {
    error = "--timeout needs a positive number of milliseconds, not \"" + value + "\"";
    return TOptionRead::Failed;
  }
  options.timeoutMs = static_cast<uint32_t>(ms);
  return TOptionRead::Read;
}

int RunTool(const char* name, const char* usage, const std::function<bool(std::string& error)>& parse,
            const std::function<int()>& run) {
  // Set before parse, so parse errors already carry the tool's name.
  toolName = name;
  std::string error;
  if (!parse(error)) {
    if (!error.empty()) PrintError(error);
    // --help leaves error empty: usage goes to standard output with exit 0; a mistake sends it to
    // standard error with exit 1.
    std::fputs(usage, error.empty() ? stdout : stderr);
    return error.empty() ? kExitOk : kExitUsage;
  }
  try {
    // Only std::exception is caught; anything else leaves main.
    return run();
  } catch (const std::exception& e) {
    PrintError(e.what());
    return kExitFailure;
  }
}
