// Dotted 16-bit version numbers: parsing, comparison and the short display form.
#include "util/VersionFunc.h"

#include "util/StrConv.h"

// Item n is at index n - 1, so kFileVersionItem 3 is "FileVersion".
const char* const VersionItemNames[10] = {
    "CompanyName",      "FileDescription", "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"};

void ParseVersion(const std::string& s, TVersion& v) {
  v = TVersion{};
  std::string rest = s;
  for (int k = 0; !rest.empty() && k < 4; ++k) {
    const size_t dot = rest.find('.');
    std::string part;
    if (dot == std::string::npos) {
      part = rest;
      rest.clear();
    } else {
      part = rest.substr(0, dot);
      rest = rest.substr(dot + 1);
    }
    // An empty or unreadable part is 0, and larger values wrap: "70000" becomes 4464 and "-1"
    // becomes 65535.
    v.Parts[k] = static_cast<uint16_t>(static_cast<uint32_t>(StrToIntDef(part, 0)) & 0xFFFF);
  }
}

int32_t CompareVersions(const std::string& a, const std::string& b) {
  TVersion va, vb;
  ParseVersion(a, va);
  ParseVersion(b, vb);
  for (int k = 0; k < 4; ++k) {
    // Parts compare as unsigned, so "1.-1" counts as newer than "1.2".
    if (va.Parts[k] > vb.Parts[k]) return 1;
    if (va.Parts[k] < vb.Parts[k]) return -1;
  }
  return 0;
}

std::string FormatVersion(const std::string& s) {
  TVersion v;
  ParseVersion(s, v);
  std::string text = std::to_string(v.Parts[0]) + "." + std::to_string(v.Parts[1]);
  if (v.Parts[2] != 0 || v.Parts[3] != 0) text += "." + std::to_string(v.Parts[2]);
  if (v.Parts[3] != 0) text += "." + std::to_string(v.Parts[3]);
  return text;
}
