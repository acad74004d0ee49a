// The installer's command line: splitting it as the manager writes it, and reading its options.
//
// The manager starts the installer with
//    "<package>" -invisible -startfile "<program file name>" -wait 700 -veskpath "<folder>\"
// A double quote toggles quoting and is dropped; blanks and tabs outside quotes separate
// arguments; a backslash is an ordinary character. (The usual argv rules read \" as an escaped
// quote and would swallow the rest of the line after -veskpath "C:\A\".)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TCommandToken {
  std::string Text;
  bool Quoted = false;        // held at least one double quote
  bool Unterminated = false;  // an opening quote was never closed
};

// Splits arguments with plain quote toggling. A quoted empty text ("") is an argument.
std::vector<TCommandToken> SplitInstallerArguments(const std::string& text);

// The arguments of a whole process command line: the program name is skipped by the system's
// rule (up to the closing quote when it starts with one, else up to the first blank or tab).
std::string CommandLineArguments(const std::string& commandLine);

constexpr uint32_t kMaxWaitMs = 600000;
constexpr uint32_t kDefaultExitTimeoutMs = 30000;

struct TInstallerOptions {
  std::string PackageFile;
  bool Invisible = false;
  std::string StartFile;                         // file name without folder
  uint32_t WaitMs = 0;                           // -wait: pause before anything else
  std::string VeskPath;                          // absolute folder, ends with "\"
  uint32_t ExitTimeoutMs = kDefaultExitTimeoutMs;  // -timeout: longest wait for the program to end
};

// Reads the options from the arguments (without the program name). On failure error holds a
// message naming the fault; the options read so far stay in options (the package file lets the
// caller put its log beside it).
bool ParseInstallerArguments(const std::vector<TCommandToken>& tokens, TInstallerOptions& options, std::string& error);

// "X:\..." or "\\server\share\..." (one closing backslash allowed), without empty, "." or ".."
// parts, device names (CON, NUL, COM1, ...) and characters that Windows refuses in names.
bool IsAbsoluteWindowsFolder(const std::string& path);

// A plain file name: not empty, no folder or drive part, no character that Windows refuses,
// not ending in a dot or blank, not a device name.
bool IsPlainFileName(const std::string& name);
