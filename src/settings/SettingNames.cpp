// Comparing setting names with the letters of the ANSI code page folded.
#include "settings/SettingNames.h"

namespace {

unsigned char FoldedUpper(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<unsigned char>(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return c;
  }
}

}  // namespace

bool AnsiFoldedSameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldedUpper(static_cast<unsigned char>(a[i])) != FoldedUpper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

#ifndef _WIN32
bool SystemSameName(const std::string& a, const std::string& b) { return AnsiFoldedSameName(a, b); }
#endif
