// Comparing setting names with letter case ignored, as the system compares them.
#pragma once

#include <string>

// True when two names are the same text with letter case ignored.
using TSameName = bool (*)(const std::string& a, const std::string& b);

// The system's comparison in the user's locale with case ignored (CompareStringA with
// NORM_IGNORECASE). Where there is no such call (the native build of the portable code), it is
// AnsiFoldedSameName.
bool SystemSameName(const std::string& a, const std::string& b);

// Byte by byte with the letters of the Windows ANSI code page 1252 folded to upper case:
// ASCII, the accented letters (0xE0-0xFE but 0xF7 to 0xC0-0xDE), and the four pairs
// 0x9A/0x8A, 0x9C/0x8C, 0x9E/0x8E and 0xFF/0x9F.
bool AnsiFoldedSameName(const std::string& a, const std::string& b);
