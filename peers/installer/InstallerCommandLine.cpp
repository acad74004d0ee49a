// Splitting and reading the installer's command line.
#include "InstallerCommandLine.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Compares ASCII letters without case and succeeds only when both strings end together: "-WAIT"
// matches "-wait", "-waits" does not.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return i == a.size() && b[i] == 0;
}

// Characters that no Windows file or folder name may hold (besides the separators and ":").
bool IsRefusedNameChar(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  return c < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*';
}

// A name that Windows opens as a device whatever the folder: CON, PRN, AUX, NUL, COM0 to COM9,
// LPT0 to LPT9, CONIN$ and CONOUT$, in any letter case, also with an extension ("nul.txt") or
// blanks before it.
bool IsDeviceName(const std::string& part) {
  // The stem runs to the first dot, with trailing blanks dropped: "NUL .txt" gives "NUL",
  // "com1.tar.gz" gives "com1".
  std::string stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (EqualsIgnoringCase(stem, device)) return true;
  // Only a four-character stem ending in a digit can be a port: "LPT1" counts, "COM10" does not.
  if (stem.size() != 4 || stem[3] < '0' || stem[3] > '9') return false;
  return EqualsIgnoringCase(stem.substr(0, 3), "COM") || EqualsIgnoringCase(stem.substr(0, 3), "LPT");
}

bool IsNamePart(const std::string& part) {
  if (part.empty() || part.back() == '.' || part.back() == ' ') return false;  // ".", ".." too
  for (char c : part)
    if (IsRefusedNameChar(c) || c == ':' || c == '/') return false;
  return !IsDeviceName(part);
}

// Decimal milliseconds from 0 to kMaxWaitMs.
bool ParseMilliseconds(const std::string& text, uint32_t& value) {
  // At most seven digits keeps v below 10,000,000, so the sum cannot overflow before the range
  // check; value is left unchanged on any refusal.
  if (text.empty() || text.size() > 7) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > kMaxWaitMs) return false;
  value = v;
  return true;
}

// An unquoted argument starting with "-" is an option; a quoted one is always a value.
bool IsOptionToken(const TCommandToken& token) { return !token.Quoted && !token.Text.empty() && token.Text[0] == '-'; }

}  // namespace

// Blanks outside quotes end a token; each double quote toggles quoting and is dropped, so a"b c"d
// gives the one token ab cd, marked Quoted, and "" gives an empty quoted token. Backslashes stay
// as they are.
std::vector<TCommandToken> SplitInstallerArguments(const std::string& text) {
  std::vector<TCommandToken> tokens;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    TCommandToken token;
    bool inQuotes = false;
    for (; i < n && (inQuotes || !IsBlank(text[i])); ++i) {
      if (text[i] == '"') {
        inQuotes = !inQuotes;
        token.Quoted = true;
      } else {
        token.Text += text[i];
      }
    }
    // A line ending inside quotes keeps its last token but marks it, and ParseInstallerArguments
    // refuses the whole line for it.
    token.Unterminated = inQuotes;
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Skips the program name: a quoted one up to its closing quote, then on to a blank. "C:\a b\i.exe"
// -wait 5 (name quoted) gives " -wait 5", whose leading blank the splitter skips; an unclosed
// quote leaves nothing.
std::string CommandLineArguments(const std::string& commandLine) {
  size_t i = 0;
  if (!commandLine.empty() && commandLine[0] == '"') {
    size_t close = commandLine.find('"', 1);
    i = close == std::string::npos ? commandLine.size() : close + 1;
  }
  while (i < commandLine.size() && !IsBlank(commandLine[i])) ++i;
  return commandLine.substr(i);
}

bool IsAbsoluteWindowsFolder(const std::string& path) {
  // A drive path needs the letter, the colon and a backslash: "C:" and "C:tmp" are refused.
  const bool drive = path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\';
  const bool unc = !drive && path.size() > 2 && path[0] == '\\' && path[1] == '\\';
  if (!drive && !unc) return false;
  std::string rest = path.substr(drive ? 3 : 2);
  // A bare drive root such as "C:\" is accepted; a UNC rest is never empty, since its path is
  // longer than two.
  if (rest.empty()) return drive;  // a drive root
  // Only one closing backslash is dropped: "C:\a\\" keeps an empty last part, which IsNamePart
  // refuses.
  if (rest.back() == '\\') rest.pop_back();  // one closing backslash
  size_t parts = 0, pos = 0;
  while (true) {
    size_t next = rest.find('\\', pos);
    if (!IsNamePart(rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos))) return false;
    ++parts;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return drive || parts >= 2;  // a UNC path names a server and a share
}

bool IsPlainFileName(const std::string& name) { return name.find('\\') == std::string::npos && IsNamePart(name); }

bool ParseInstallerArguments(const std::vector<TCommandToken>& tokens, TInstallerOptions& options, std::string& error) {
  options = TInstallerOptions();
  error.clear();
  bool havePackage = false, haveStartFile = false, haveWait = false, haveVeskPath = false, haveTimeout = false,
       haveInvisible = false;

  // Checked before any other rule, so an open quote is reported rather than whatever its partial
  // token would cause.
  for (const TCommandToken& token : tokens)
    if (token.Unterminated) {
      error = "The command line has a double quote that is never closed.";
      return false;
    }

  for (size_t i = 0; i < tokens.size(); ++i) {
    const TCommandToken& token = tokens[i];
    // A quoted token is a value even when it starts with "-", so a package file named -x.zip can
    // be given in quotes.
    if (!IsOptionToken(token)) {
      if (havePackage) {
        error = "Unexpected argument \"" + token.Text + "\": only one package file may be given.";
        return false;
      }
      if (token.Text.empty()) {
        error = "The package file name is empty.";
        return false;
      }
      options.PackageFile = token.Text;
      havePackage = true;
      continue;
    }

    const std::string& name = token.Text;
    if (EqualsIgnoringCase(name, "-invisible")) {
      if (haveInvisible) {
        error = "Option -invisible is given twice.";
        return false;
      }
      haveInvisible = options.Invisible = true;
      continue;
    }

    bool* seen = nullptr;
    if (EqualsIgnoringCase(name, "-startfile")) seen = &haveStartFile;
    else if (EqualsIgnoringCase(name, "-wait")) seen = &haveWait;
    else if (EqualsIgnoringCase(name, "-veskpath")) seen = &haveVeskPath;
    else if (EqualsIgnoringCase(name, "-timeout")) seen = &haveTimeout;
    if (!seen) {
      error = "Unknown option \"" + name + "\".";
      return false;
    }
    if (*seen) {
      error = "Option " + name + " is given twice.";
      return false;
    }
    *seen = true;
    // The value must follow directly and not look like an option: "-wait -invisible" is refused,
    // while -wait with a quoted "-1" reaches ParseMilliseconds and fails there.
    if (i + 1 >= tokens.size() || IsOptionToken(tokens[i + 1])) {
      error = "Option " + name + " needs a value.";
      return false;
    }
    const std::string& value = tokens[++i].Text;

    if (seen == &haveStartFile) {
      if (!IsPlainFileName(value)) {
        error = "The start file \"" + value + "\" is not a plain file name.";
        return false;
      }
      options.StartFile = value;
    } else if (seen == &haveWait || seen == &haveTimeout) {
      uint32_t& target = seen == &haveWait ? options.WaitMs : options.ExitTimeoutMs;
      if (!ParseMilliseconds(value, target)) {
        error = "Option " + name + " needs a number of milliseconds from 0 to " + std::to_string(kMaxWaitMs) +
                ", not \"" + value + "\".";
        return false;
      }
    } else {
      if (!IsAbsoluteWindowsFolder(value)) {
        error = "The target folder \"" + value + "\" is not an absolute folder path.";
        return false;
      }
      // VeskPath always ends in one backslash: "C:\Apps" becomes "C:\Apps\", and "C:\" stays as it
      // is.
      options.VeskPath = value.back() == '\\' ? value : value + '\\';
    }
  }

  // -wait, -timeout and -invisible are optional and keep the defaults of TInstallerOptions; only
  // the first missing requirement is reported.
  if (!havePackage) error = "No package file is given.";
  else if (!haveStartFile) error = "Option -startfile is missing.";
  else if (!haveVeskPath) error = "Option -veskpath is missing.";
  return error.empty();
}
