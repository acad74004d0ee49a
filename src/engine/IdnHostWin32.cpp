// International host names through the system's IdnToAscii (normaliz.dll).
#include "engine/IdnHost.h"

#include <windows.h>

#include <winnls.h>

#include <vector>

// The text is read in the system's ANSI code page, so the same bytes can give other characters
// where that code page differs. Each conversion runs twice: first to learn the length, then to
// fill a buffer of that length.
bool IdnHostToAscii(const std::string& host, std::string& ascii, std::string& reason) {
  const std::string unconvertible = "the host \"" + host + "\" cannot be converted to its international (xn--) form";
  const int length = static_cast<int>(host.size());
  int wideLength = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, host.data(), length, nullptr, 0);
  if (wideLength <= 0) {
    reason = unconvertible;
    return false;
  }
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, host.data(), length, wide.data(), wideLength);
  // The deviation characters, and the capital sharp s that maps to one.
  for (wchar_t c : wide) {
    // These five characters are refused before the system conversion sees them, so no host reaches
    // the fetch in a form that another reader would convert differently.
    if (c == 0x00DF || c == 0x1E9E || c == 0x03C2 || c == 0x200C || c == 0x200D) {
      reason = "the host \"" + host + "\" holds a sharp s, a final sigma or a zero-width joiner, which the rules "
               "for international names convert in two ways";
      return false;
    }
  }
  // The flags are 0, so the system conversion uses its default rules. A result of 0 or less is a
  // failure.
  int asciiLength = IdnToAscii(0, wide.data(), wideLength, nullptr, 0);
  if (asciiLength <= 0) {
    reason = unconvertible;
    return false;
  }
  std::vector<wchar_t> converted(static_cast<size_t>(asciiLength));
  asciiLength = IdnToAscii(0, wide.data(), wideLength, converted.data(), asciiLength);
  if (asciiLength <= 0) {
    reason = unconvertible;
    return false;
  }
  ascii.clear();
  for (int i = 0; i < asciiLength; ++i) {
    // The loop stops at a terminator if the result holds one, and refuses any character that is
    // not ASCII rather than truncating it to a byte.
    if (converted[i] == 0) break;
    if (converted[i] >= 0x80) {
      reason = unconvertible;
      return false;
    }
    ascii += static_cast<char>(converted[i]);
  }
  return true;
}
