// The one reading of a URL: accepted with the form the engine fetches, or refused with a reason.
#include "engine/RequestUrl.h"

#include <cstdint>
#include <vector>

#include "engine/IdnHost.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Tab (0x09), CR and LF are below 0x20, so this also catches the characters the URL standard would
// silently drop.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A refused reading keeps Accepted false and the other fields at their defaults.
TRequestUrl Refused(std::string reason) {
  TRequestUrl reading;
  reading.Reason = std::move(reason);
  return reading;
}

// A part of an IPv4 address as the URL standard reads it: "0x" hexadecimal, a leading "0"
// octal, else decimal. False for a part that is not a number; values are capped above 2^32.
bool ParseIpv4Number(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  std::string digits = text;
  unsigned radix = 10;
  // The text "0x" alone leaves no digits and gives 0, as the standard reads it. For "08", the
  // leading 0 makes the part octal, so the digit 8 fails at the radix check.
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
    radix = 16;
  } else if (digits.size() >= 2 && digits[0] == '0') {
    digits = digits.substr(1);
    radix = 8;
  }
  value = 0;
  for (char c : digits) {
    unsigned digit = 0;
    if (IsDigit(c))
      digit = static_cast<unsigned>(c - '0');
    else if (radix == 16 && IsHexDigit(c))
      digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    else
      return false;
    if (digit >= radix) return false;
    value = value * radix + digit;
    // The value is clamped to 2^32 instead of growing, so it cannot overflow 64 bits. Every caller
    // only compares it against limits of at most 2^32.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // too big either way; stays too big
  }
  return true;
}

// Every dot splits the text, so "a..b." gives "a", "", "b", "". The result always has at least one
// element, which lets EndsInANumber call back() safely.
std::vector<std::string> SplitDots(const std::string& host) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    size_t dot = host.find('.', begin);
    parts.push_back(host.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
    if (dot == std::string::npos) return parts;
    begin = dot + 1;
  }
}

// The standard takes a host whose last label (a trailing dot aside) is a number for an IPv4
// address.
bool EndsInANumber(std::vector<std::string> parts) {
  // A single trailing empty label (from a trailing dot) is ignored. A host that is only empty,
  // such as "", is not a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string& last = parts.back();
  // A label of decimal digits counts as a number even when its value is too large, so
  // "1.99999999999" is then refused by ParseIpv4 rather than fetched as a domain.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos) return true;
  uint64_t value = 0;
  return ParseIpv4Number(last, value);
}

// The IPv4 address of such a host in dotted decimal, as the standard reads it; false when it
// refuses it.
bool ParseIpv4(std::vector<std::string> parts, std::string& address) {
  // Only one trailing empty label is dropped. Any other empty label fails ParseIpv4Number below,
  // so "1..2" is refused.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return false;
  std::vector<uint64_t> numbers;
  for (const std::string& part : parts) {
    uint64_t value = 0;
    if (!ParseIpv4Number(part, value)) return false;
    numbers.push_back(value);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return false;
  // The last number fills the bytes the earlier ones leave free. With 2 numbers the limit is 2^24;
  // with 4 it is 256; with 1 it is 2^32.
  const uint64_t lastLimit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= lastLimit) return false;
  uint64_t ipv4 = numbers.back();
  // Each earlier number takes one byte from the top. For "127.1": 127 << 24 plus 1 gives
  // 127.0.0.1.
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  address.clear();
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!address.empty()) address += '.';
    address += std::to_string((ipv4 >> shift) & 0xFF);
  }
  return true;
}

// Characters the standard refuses in a domain (after the authority's delimiters, which never
// reach the host).
bool IsForbiddenInHost(char c) {
  // Only characters that stay inside the host text are listed. The "%" here means percent-encoded
  // hosts are refused rather than decoded.
  static const std::string kForbidden = " #%/:<>?@[\\]^|";
  return IsControl(c) || kForbidden.find(c) != std::string::npos;
}

std::string CharacterName(char c) {
  if (c == ' ') return "a blank";
  return Quoted(std::string(1, c));
}

// The host of an authority without brackets, as it is fetched; false with the reason when it is
// refused.
bool ReadDomain(const std::string& written, std::string& host, std::string& reason) {
  host = written;
  bool international = false;
  for (char c : written)
    if (static_cast<unsigned char>(c) >= 0x80) international = true;
  // On success the conversion overwrites host with the ASCII form. The checks below then run on
  // that converted text, but messages quote the host as written.
  if (international && !IdnHostToAscii(written, host, reason)) return false;
  for (char c : host) {
    if (IsForbiddenInHost(c) || static_cast<unsigned char>(c) >= 0x80) {
      reason = "the host " + Quoted(written) + " holds " + CharacterName(c);
      return false;
    }
  }
  // Lower-casing happens after the IDN conversion, so an "XN--" prefix and ASCII letters come out
  // in lower case.
  host = Lower(host);
  const std::vector<std::string> parts = SplitDots(host);
  if (EndsInANumber(parts)) {
    std::string address;
    if (!ParseIpv4(parts, address)) {
      reason = "the host " + Quoted(written) + " ends in a number but is not an IPv4 address";
      return false;
    }
    host = address;
  }
  return true;
}

// An IPv6 address in brackets: hexadecimal groups, colons and a dotted IPv4 ending.
bool ReadBracketed(const std::string& written, std::string& host, std::string& reason) {
  // The caller cuts writtenHost right after the "]", so the text starts with "[" and ends with
  // "]". This line takes what lies between them.
  const std::string inside = written.substr(1, written.size() - 2);
  if (inside.find(':') == std::string::npos ||
      inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
    reason = "the host " + Quoted(written) + " is not an IPv6 address";
    return false;
  }
  // Only the character set and one ":" are checked, not the group structure. The brackets stay in
  // the host that is fetched.
  host = Lower(written);
  return true;
}

// The port after the host's ":"; empty text is the default port, as the standard reads it.
bool ReadPort(const std::string& text, std::string& port, std::string& reason) {
  port.clear();
  if (text.empty()) return true;
  if (text.find_first_not_of("0123456789") != std::string::npos) {
    reason = "the port " + Quoted(text) + " is not a number";
    return false;
  }
  // Leading zeros are stripped, so "0080" becomes "80". A port of only zeros becomes "0" and is
  // refused below.
  const size_t first = text.find_first_not_of('0');
  const std::string digits = first == std::string::npos ? "0" : text.substr(first);
  // Texts longer than five digits are refused before stoul runs, so the conversion cannot
  // overflow.
  if (digits.size() > 5 || std::stoul(digits) > 65535) {
    reason = "the port " + text + " is above 65535";
    return false;
  }
  if (digits == "0") {
    reason = "the port is 0, which WinHTTP takes for the scheme's default port";
    return false;
  }
  port = digits;
  return true;
}

}  // namespace

size_t SchemeColon(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || !IsAsciiLetter(url[0])) return std::string::npos;
  for (size_t i = 1; i < colon; ++i)
    if (!IsAsciiLetter(url[i]) && !IsDigit(url[i]) && url[i] != '+' && url[i] != '-' && url[i] != '.')
      return std::string::npos;
  return colon;
}

TRequestUrl ReadRequestUrl(const std::string& url) {
  if (url.empty()) return Refused("the address is empty");
  for (char c : url)
    if (IsControl(c)) return Refused("the address holds a tab, a line break or another control character");
  // Other blanks are caught later, by the authority and host checks.
  if (url[0] == ' ') return Refused("the address starts with a blank");

  const size_t colon = SchemeColon(url);
  if (colon == std::string::npos) return Refused("the address does not start with a scheme (http:// or https://)");
  const std::string scheme = url.substr(0, colon);
  const std::string lowerScheme = Lower(scheme);
  if (lowerScheme != "http" && lowerScheme != "https")
    return Refused("the scheme " + Quoted(scheme) + " is not http or https");

  const size_t authorityBegin = colon + 3;
  if (url.compare(colon + 1, 2, "//") != 0 ||
      (authorityBegin < url.size() && (url[authorityBegin] == '/' || url[authorityBegin] == '\\')))
    return Refused("the scheme is not followed by exactly \"//\"");
  // Because the authority ends here, a "?" or "#" inside a password also ends it.
  size_t authorityEnd = url.find_first_of("/\\?#", authorityBegin);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  if (authorityEnd < url.size() && url[authorityEnd] == '\\')
    return Refused("a \"\\\" follows the host, where readers disagree on where the host ends (write \"/\")");
  const std::string authority = url.substr(authorityBegin, authorityEnd - authorityBegin);
  if (authority.find(' ') != std::string::npos) return Refused("the part before the path holds a blank");
  // rfind and find give different positions exactly when there are two or more "@".
  const size_t at = authority.rfind('@');
  if (at != std::string::npos && authority.find('@') != at)
    return Refused("the part before the path holds more than one \"@\" (write \"@\" in a user name or "
                   "password as %40)");

  const std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
  size_t hostEnd = hostPort.find(':');
  // For a bracketed host, any ":" inside the brackets belongs to the address, so the port search
  // starts after "]".
  if (!hostPort.empty() && hostPort[0] == '[') {
    const size_t close = hostPort.find(']');
    if (close == std::string::npos) return Refused("the host " + Quoted(hostPort) + " has no closing \"]\"");
    hostEnd = close + 1;
    if (hostEnd < hostPort.size() && hostPort[hostEnd] != ':')
      return Refused("the host " + Quoted(hostPort) + " goes on after its \"]\"");
  }
  if (hostEnd == std::string::npos) hostEnd = hostPort.size();
  const std::string writtenHost = hostPort.substr(0, hostEnd);
  if (writtenHost.empty()) return Refused("the address has no host");

  TRequestUrl reading;
  std::string host, port;
  // Both readers write their refusal reason straight into the result, which is returned as it is,
  // with Accepted still false.
  const bool hostRead = writtenHost[0] == '[' ? ReadBracketed(writtenHost, host, reading.Reason)
                                              : ReadDomain(writtenHost, host, reading.Reason);
  if (!hostRead) return reading;
  if (hostEnd < hostPort.size() && !ReadPort(hostPort.substr(hostEnd + 1), port, reading.Reason)) return reading;

  // If there is no "#", find returns npos, and npos minus authorityEnd reaches past the end, so
  // substr takes the rest of the URL.
  std::string rest = url.substr(authorityEnd, url.find('#', authorityEnd) - authorityEnd);
  // Only the fragment is dropped. A query that follows the authority at once, as in "?x=1",
  // becomes "/?x=1".
  if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
  reading.Accepted = true;
  reading.Fetch = lowerScheme + "://" + host + (port.empty() ? "" : ":" + port) + rest;
  if (at != std::string::npos) {
    // The positions count from the start of the URL as given, because HideUserInfo edits that
    // string. Any ":" in the authority before "@" is taken for the password's colon.
    reading.UserInfoAt = authorityBegin + at;
    const size_t passwordColon = authority.find(':');
    // When find returns npos, it is not less than at, so no colon is recorded.
    if (passwordColon < at) reading.PasswordColon = authorityBegin + passwordColon;
  }
  return reading;
}

std::string RefusedUrlError(const TRequestUrl& reading) { return "ERROR: Refused address: " + reading.Reason; }
