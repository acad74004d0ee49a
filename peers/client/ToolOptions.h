// What the command-line tools veskclient and veskwatch share: exit codes, output lines, number
// and option reading, the usage text of their common options and the frame of their main.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/LivenessStamp.h"

enum ToolExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,
  kExitNoManager = 2,
  kExitTimeout = 3,
  kExitManagerGone = 4,
  kExitFailure = 5,
};

inline constexpr uint32_t kDefaultTimeoutMs = 30000;

// The usage lines of the options both tools take.
inline constexpr char kCommonOptionsUsage[] =
    "  --stamp-key KEY        registry key of the liveness stamp under HKEY_CURRENT_USER\n"
    "  --timeout MS           longest wait for each step (default 30000)\n";

// A line on standard output, and an error line on standard error after the tool's name.
void Print(const std::string& line);
void PrintError(const std::string& line);

// A whole decimal or 0x-hexadecimal number from minimum to maximum.
bool ParseNumber(const std::string& text, int64_t minimum, int64_t maximum, int64_t& value);

// The options both tools take.
struct TCommonOptions {
  TStampPlace stamp;
  uint32_t timeoutMs = kDefaultTimeoutMs;
};

// The command line, word by word.
class TArguments {
public:
  TArguments(int argc, char** argv) : argc_(argc), argv_(argv) {}
  bool Done() const { return next_ >= argc_; }
  std::string Next() { return argv_[next_++]; }
  // The value after the option just read; false, with the error said, when none follows.
  bool Value(const std::string& option, std::string& value, std::string& error);

private:
  int argc_;
  char** argv_;
  int next_ = 1;
};

enum class TOptionRead { NotCommon, Read, Failed };

// Reads word as one of the common options (--stamp-key, --timeout), with its value from args.
TOptionRead ReadCommonOption(const std::string& word, TArguments& args, TCommonOptions& options, std::string& error);

// Runs a tool: parse reads the command line and returns false on --help (error empty) or a
// mistake (error said); the usage then goes to standard output or, after the error, to
// standard error. Otherwise run does the work; an exception it raises is reported as a failure.
int RunTool(const char* name, const char* usage, const std::function<bool(std::string& error)>& parse,
            const std::function<int()>& run);
