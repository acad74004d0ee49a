// Letter case as Windows compares file names (NTFS and CompareStringOrdinal with ignore-case):
// each UTF-16 code unit upper-cased on its own, by simple mappings only.
#pragma once

#include <string>
#include <string_view>

// The code unit Windows compares c as: its simple upper case where it maps back to c in lower
// case ("é" to "É", "σ" to "Σ", "ж" to "Ж", "ǆ" to "Ǆ"); anything else is itself ("ß", "ς",
// "ı", "ſ", surrogates).
char16_t WindowsUpper(char16_t c);

// The key under which Windows takes two names as one: the UTF-8 name in UTF-16, every code
// unit upper-cased. Names with equal keys are one file on Windows.
std::u16string WindowsNameKey(std::string_view utf8);
