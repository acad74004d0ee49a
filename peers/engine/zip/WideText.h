// Text at the Windows boundary: UTF-8 and the ANSI code page to UTF-16 and back, and the text of
// a system error code. Paths are UTF-16 inside the Windows code; texts for logs and messages are
// UTF-8.
#pragma once

#include <string>

// UTF-8 to UTF-16; false (and wide empty) when text is not valid UTF-8.
bool WideFromUtf8(const std::string& text, std::wstring& wide);
// Text in the ANSI code page (what the program hands to the engine and writes on the installer's
// command line) to UTF-16; false (and wide empty) when it holds a byte sequence the code page
// does not define.
bool WideFromAnsi(const std::string& text, std::wstring& wide);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(const std::wstring& wide);
// UTF-16 to the ANSI code page, for texts the program reads; characters the code page lacks
// become "?".
std::string AnsiFromWide(const std::wstring& wide);
// A UTF-8 text in the ANSI code page, as AnsiFromWide.
std::string AnsiFromUtf8(const std::string& text);
// An ANSI text as UTF-8, for logs and messages; bytes the code page does not define are shown
// as "?".
std::string Utf8FromAnsi(const std::string& text);

// The text of a system error code in UTF-8, without the closing line break or dot, with the code
// in decimal: "Access is denied (error 5)".
std::string SystemErrorText(unsigned long code);
