// ZIP entry names: decoding to UTF-8, and the checks that keep a decoded name below the target.
#include "ZipNames.h"

#include <zlib.h>

#include "ZipFormat.h"

namespace {

constexpr uint16_t kUtf8Flag = 1u << 11;
constexpr uint16_t kUnicodePathField = 0x7075;

// Code points of the bytes 0x80-0xFF of code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0,
};

// Length of the well-formed UTF-8 sequence at text[pos], or 0.
size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;  // a continuation byte, an overlong lead (C0, C1) or F5-FF
  }
  if (text.size() - pos < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool EndsWithDotOrBlank(const std::string& part) { return !part.empty() && (part.back() == '.' || part.back() == ' '); }

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) {
      out += u'\uFFFD';
      ++pos;
      continue;
    }
    // The lead byte's payload bits, then six bits from each continuation byte.
    const auto lead = static_cast<unsigned char>(text[pos]);
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    pos += length;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    AppendUtf8(out, c < 0x80 ? c : kCp437High[c - 0x80]);
  }
  return out;
}

bool DecodeZipEntryName(std::string_view stored, uint16_t flags, std::string_view extra, std::string& name,
                        std::string* why) {
  name.clear();
  if (flags & kUtf8Flag) {
    if (!IsValidUtf8(stored)) {
      if (why) *why = "is marked as UTF-8 but is not valid UTF-8";
      return false;
    }
    name = stored;
    return true;
  }
  // Version 1, the CRC-32 of the stored name, the name in UTF-8. A field whose CRC differs was
  // written for a name that a later tool changed, and is ignored.
  std::string_view field;
  if (FindZipExtraField(extra, kUnicodePathField, field) && field.size() >= 5 && field[0] == 1) {
    const auto* p = reinterpret_cast<const unsigned char*>(field.data());
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size()));
    if (ZipGet32(p + 1) == crc) {
      const std::string_view unicode = field.substr(5);
      if (!IsValidUtf8(unicode)) {
        if (why) *why = "has a Unicode name that is not valid UTF-8";
        return false;
      }
      name = unicode;
      return true;
    }
  }
  // Without the flag, writers on Linux and macOS store UTF-8 and old DOS and Windows tools code
  // page 437. Text in code page 437 that happens to be valid UTF-8 as well is rare: it would
  // need a box-drawing character before each accented letter.
  if (!IsAscii(stored) && IsValidUtf8(stored)) {
    name = stored;
  } else {
    name = Cp437ToUtf8(stored);
  }
  return true;
}

size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;  // a lead byte; four bytes make a surrogate pair
  }
  return units;
}

std::string QuotedZipName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr size_t kMostShown = 160;
  std::string out = "\"";
  for (size_t pos = 0; pos < name.size();) {
    if (pos >= kMostShown) return out + "...\"";
    const auto c = static_cast<unsigned char>(name[pos]);
    const size_t length = Utf8SequenceLength(name, pos);
    if (length == 0 || c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++pos;
    } else {
      out.append(name, pos, length);
      pos += length;
    }
  }
  return out + "\"";
}

bool IsReservedDeviceName(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
    return true;
  if (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0) return false;
  const std::string digit = base.substr(3);
  // The superscript digits one, two and three count as digits here.
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}

bool CheckZipEntryName(const std::string& name, std::string& relativePath, std::string* why) {
  relativePath.clear();
  auto refuse = [&](const char* reason) {
    relativePath.clear();
    if (why) *why = reason;
    return false;
  };
  if (!IsValidUtf8(name)) return refuse("is not valid UTF-8");
  constexpr char kOutside[] = "would not land inside the target folder";
  if (name.empty() || name[0] == '/' || name[0] == '\\') return refuse(kOutside);
  // Bytes below 0x80 are whole characters in UTF-8, never parts of longer ones.
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ':') return refuse(kOutside);
    if (c < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
      return refuse("holds a character that Windows file names cannot hold");
  }
  size_t pos = 0;
  while (pos <= name.size()) {
    size_t next = name.find_first_of("/\\", pos);
    if (next == std::string::npos) next = name.size();
    std::string part = name.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;  // "a//b", "./a" and a directory's closing "/"
    if (EndsWithDotOrBlank(part)) return refuse(kOutside);  // "..", "...", "a." and "a " alike
    if (IsReservedDeviceName(part)) return refuse("names a Windows device");
    if (!relativePath.empty()) relativePath += '\\';
    relativePath += part;
  }
  if (relativePath.empty()) return refuse(kOutside);
  if (const size_t length = Utf16Length(relativePath); length > kMostEntryPathLength) {
    relativePath.clear();
    if (why)
      *why = "is a path of " + std::to_string(length) + " characters; the install handles paths of at most " +
             std::to_string(kMostEntryPathLength) + " below the target folder";
    return false;
  }
  return true;
}
