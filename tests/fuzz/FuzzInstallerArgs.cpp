// Fuzz target: the installer's command line, split with plain quote toggling and read into its
// options. Beyond "no crash" it checks, with rules of its own rather than the parser's helpers:
// - any line: a refusal says why; accepted options name a start file that is a plain file name
//   (no separator, no drive, no device name, not "." or "..") and an absolute target folder
//   (a drive or a server and share, no empty, "." or ".." part, a closing backslash), waits
//   within the limit;
// - a line written from a set of arguments (quoted or not, options in any order and letter case,
//   blanks and tabs between) parses back to exactly that set when the set is valid, and is
//   refused when its start file is not a plain file name (a separator, a drive, a device name,
//   "." or ".." put in).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "InstallerCommandLine.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// The names Windows opens as devices, whatever the extension and the folder.
bool NamesADevice(const std::string& name) {
  std::string stem = Upper(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
         stem[3] <= '9';
}

// A file name the installer may start from its target folder without leaving it.
bool IsSafeFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos &&
         !NamesADevice(name);
}

// "X:\" or "\\server\share\" and then folder names, each followed by a backslash.
bool IsAbsoluteFolder(const std::string& path) {
  if (path.empty() || path.back() != '\\' || path.find('/') != std::string::npos) return false;
  size_t start;
  if (path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' && path[2] == '\\') {
    start = 3;
  } else if (path.compare(0, 2, "\\\\") == 0) {
    // The server and the share are the first two names, which must be there.
    const size_t server = path.find('\\', 2);
    if (server == std::string::npos || server == 2 || server + 1 >= path.size()) return false;
    start = 2;
  } else {
    return false;
  }
  for (size_t pos = start; pos < path.size();) {
    const size_t next = path.find('\\', pos);
    const std::string part = path.substr(pos, next - pos);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return false;
    pos = next + 1;
  }
  return true;
}

void CheckAnyLine(const std::string& line) {
  const std::string arguments = CommandLineArguments(line);
  if (arguments.size() > line.size() || line.compare(line.size() - arguments.size(), arguments.size(), arguments) != 0)
    std::abort();  // the arguments are the line's tail
  TInstallerOptions options;
  std::string error;
  if (!ParseInstallerArguments(SplitInstallerArguments(arguments), options, error)) {
    if (error.empty()) std::abort();  // every refusal says why
    return;
  }
  if (!error.empty() || options.PackageFile.empty() || !IsSafeFileName(options.StartFile) ||
      !IsAbsoluteFolder(options.VeskPath) || options.WaitMs > kMaxWaitMs || options.ExitTimeoutMs > kMaxWaitMs)
    std::abort();
}

// Letters, digits and a few marks, blanks and dots inside: valid in any Windows name.
std::string NameFrom(FuzzedDataProvider& in, size_t maxLength) {
  static const char kChars[] = "abcXYZ019_-~ .";
  std::string name;
  const size_t length = in.ConsumeIntegralInRange<size_t>(1, maxLength);
  while (name.size() < length) name += kChars[in.ConsumeIntegralInRange<size_t>(0, sizeof kChars - 2)];
  // No name may end in a dot or blank (Windows drops them); none is a device.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty() || NamesADevice(name)) name = "n" + name;
  return name;
}

struct TArguments {
  std::string Package, StartFile, VeskPath;
  bool Invisible = false;
  bool HasWait = false, HasTimeout = false;
  uint32_t WaitMs = 0, TimeoutMs = 0;
};

TArguments ArgumentsFrom(FuzzedDataProvider& in) {
  TArguments a;
  a.Package = in.ConsumeBool() ? "C:\\" + NameFrom(in, 8) + "\\" + NameFrom(in, 12) : NameFrom(in, 12);
  a.StartFile = NameFrom(in, 12);
  // Sometimes a start file that must be refused.
  static const char* const kNotPlain[] = {"NUL", "con", "Aux.txt", "prn", "COM1", "lpt9.exe", "Com3 .dll",
                                          "CONIN$", "conout$", ".", ".."};
  const size_t at = in.ConsumeIntegralInRange<size_t>(0, a.StartFile.size());
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: a.StartFile.insert(at, "\\"); break;
    case 1: a.StartFile.insert(at, "/"); break;
    case 2: a.StartFile.insert(at, ":"); break;
    case 3:
      a.StartFile = kNotPlain[in.ConsumeIntegralInRange<size_t>(0, sizeof kNotPlain / sizeof kNotPlain[0] - 1)];
      break;
    default: break;
  }
  if (in.ConsumeBool()) {
    a.VeskPath = std::string(1, static_cast<char>('A' + in.ConsumeIntegralInRange(0, 25))) + ":\\";
    if (in.ConsumeBool()) a.VeskPath[0] = static_cast<char>(a.VeskPath[0] + 32);
  } else {
    a.VeskPath = "\\\\" + NameFrom(in, 6) + "\\" + NameFrom(in, 6) + "\\";
  }
  for (int parts = in.ConsumeIntegralInRange(0, 3); parts > 0; --parts) a.VeskPath += NameFrom(in, 8) + "\\";
  a.Invisible = in.ConsumeBool();
  a.HasWait = in.ConsumeBool();
  a.WaitMs = in.ConsumeIntegralInRange<uint32_t>(0, kMaxWaitMs);
  a.HasTimeout = in.ConsumeBool();
  a.TimeoutMs = in.ConsumeIntegralInRange<uint32_t>(0, kMaxWaitMs);
  return a;
}

// An option name as a user might type it: any letter case.
std::string OptionName(FuzzedDataProvider& in, const char* name) {
  std::string text = name;
  for (char& c : text)
    if (c >= 'a' && c <= 'z' && in.ConsumeBool()) c = static_cast<char>(c - 32);
  return text;
}

// A value, quoted where it must be (blanks, a leading "-", empty) and at random elsewhere.
std::string Value(FuzzedDataProvider& in, const std::string& value) {
  const bool must = value.empty() || value[0] == '-' || value.find_first_of(" \t") != std::string::npos;
  return must || in.ConsumeBool() ? "\"" + value + "\"" : value;
}

void CheckRoundTrip(FuzzedDataProvider& in) {
  const TArguments a = ArgumentsFrom(in);
  // Each argument with its value; the package stands alone.
  std::vector<std::string> pieces;
  pieces.push_back(Value(in, a.Package));
  pieces.push_back(OptionName(in, "-startfile") + " " + Value(in, a.StartFile));
  // The closing backslash may be left out; a quoted one stays a backslash.
  std::string folder = a.VeskPath;
  if (folder.size() > 3 && in.ConsumeBool()) folder.pop_back();
  pieces.push_back(OptionName(in, "-veskpath") + " " + Value(in, folder));
  if (a.Invisible) pieces.push_back(OptionName(in, "-invisible"));
  if (a.HasWait) pieces.push_back(OptionName(in, "-wait") + " " + Value(in, std::to_string(a.WaitMs)));
  if (a.HasTimeout) pieces.push_back(OptionName(in, "-timeout") + " " + Value(in, std::to_string(a.TimeoutMs)));
  for (size_t i = pieces.size(); i > 1; --i) std::swap(pieces[i - 1], pieces[in.ConsumeIntegralInRange<size_t>(0, i - 1)]);
  std::string line = in.ConsumeBool() ? "\"C:\\Program Files\\veskinstaller.exe\"" : "veskinstaller.exe";
  for (const std::string& piece : pieces) line += (in.ConsumeBool() ? " \t " : " ") + piece;

  TInstallerOptions options;
  std::string error;
  const bool accepted = ParseInstallerArguments(SplitInstallerArguments(CommandLineArguments(line)), options, error);
  // Everything but the start file is valid as made.
  if (accepted != IsSafeFileName(a.StartFile) || accepted == !error.empty()) std::abort();
  if (!accepted) return;
  if (options.PackageFile != a.Package || options.StartFile != a.StartFile || options.VeskPath != a.VeskPath ||
      options.Invisible != a.Invisible || options.WaitMs != (a.HasWait ? a.WaitMs : 0) ||
      options.ExitTimeoutMs != (a.HasTimeout ? a.TimeoutMs : kDefaultExitTimeoutMs))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckAnyLine(std::string(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider in(data, size);
  CheckRoundTrip(in);
  return 0;
}
