// Version strings: dotted 16-bit version numbers, and text items of a file's version resource.
#pragma once

#include <cstdint>
#include <string>

// Four unsigned 16-bit parts, most significant first.
struct TVersion {
  uint16_t Parts[4] = {0, 0, 0, 0};
  friend bool operator==(const TVersion&, const TVersion&) = default;
};

// The ten item names of a version resource's string table, for items 1 to 10.
extern const char* const VersionItemNames[10];
constexpr int32_t kFileVersionItem = 3;

// Fills V from up to four dotted parts of S, each converted by StrToIntDef with 0 and cut
// to its low 16 bits; missing parts are 0, text behind the fourth part is ignored.
void ParseVersion(const std::string& s, TVersion& v);
// 1 when A is newer, -1 when B is newer, 0 when equal, comparing part by part.
int32_t CompareVersions(const std::string& a, const std::string& b);
// The version of S with two to four parts: part 3 only when part 3 or 4 is set, part 4 only
// when set ("1.2", "1.2.3", "1.2.0.4").
std::string FormatVersion(const std::string& s);

#ifdef _WIN32
// The text of item Item (1 to 10) for the first translation of the file's version resource,
// or "" when the file, the resource, the translation or the item is missing.
std::string GetVersionInfoString(const std::string& fileName, int32_t item);
#endif
