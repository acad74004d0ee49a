// Text conversions at the Windows boundary and system error texts.
#include "WideText.h"

#include <windows.h>

namespace {

bool ToWide(UINT codePage, const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  // The first call only measures: n is the UTF-16 length, and 0 when MB_ERR_INVALID_CHARS finds a
  // sequence the code page refuses.
  const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<size_t>(n));
  // The second call fills the buffer; a count other than n empties wide, so a caller never sees
  // half a conversion.
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                          n) != n) {
    wide.clear();
    return false;
  }
  return true;
}

std::string FromWide(UINT codePage, const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                    nullptr);
  // No flags are passed, so characters the code page lacks are replaced rather than refused; only
  // a size of 0 gives the empty text.
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

}  // namespace

bool WideFromUtf8(const std::string& text, std::wstring& wide) { return ToWide(CP_UTF8, text, wide); }

bool WideFromAnsi(const std::string& text, std::wstring& wide) { return ToWide(CP_ACP, text, wide); }

std::string Utf8FromWide(const std::wstring& wide) { return FromWide(CP_UTF8, wide); }

std::string AnsiFromWide(const std::wstring& wide) { return FromWide(CP_ACP, wide); }

std::string AnsiFromUtf8(const std::string& text) {
  std::wstring wide;
  // Invalid UTF-8 leaves wide empty, so the result is then an empty text.
  WideFromUtf8(text, wide);
  return AnsiFromWide(wide);
}

std::string Utf8FromAnsi(const std::string& text) {
  std::wstring wide;
  if (WideFromAnsi(text, wide)) return Utf8FromWide(wide);
  // The fallback keeps ASCII bytes and shows every other byte as "?": "ab" followed by one
  // undefined byte becomes "ab?".
  std::string shown;
  for (char c : text) shown += static_cast<unsigned char>(c) < 0x80 ? c : '?';
  return shown;
}

std::string SystemErrorText(unsigned long code) {
  wchar_t buffer[512] = {};
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                 ARRAYSIZE(buffer), nullptr);
  // n is 0 when the system has no text for the code, which leaves the text empty for the fallback
  // below.
  std::string text = Utf8FromWide(std::wstring(buffer, n));
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "system error";
  return text + " (error " + std::to_string(code) + ")";
}
