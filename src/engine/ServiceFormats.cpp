// Download service formats: info string, request URL, error reply, key-value lines, host root.
#include "engine/ServiceFormats.h"

#include "engine/RequestUrl.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The settings are built on first use and shared by every caller. SetServiceSettings replaces them
// in place.
TServiceSettings& CurrentSettings() {
  static TServiceSettings settings = DefaultServiceSettings();
  return settings;
}

// Every control character and the space count as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Splits s at sep into at most maxParts parts; text after the last allowed separator is dropped.
std::vector<std::string> SplitLimited(std::string_view s, char sep, size_t maxParts) {
  // Empty input gives no parts. A trailing separator adds no empty last part, so "a|" gives just
  // "a".
  std::vector<std::string> parts;
  while (!s.empty() && parts.size() < maxParts) {
    size_t pos = s.find(sep);
    if (pos == std::string_view::npos) {
      parts.emplace_back(s);
      break;
    }
    parts.emplace_back(s.substr(0, pos));
    s.remove_prefix(pos + 1);
  }
  return parts;
}

// Signed decimal conversion of the whole text (leading blanks and a sign allowed, as the
// library's conversion does); false when it is not a number in range.
bool ToInt64(const std::string& text, int64_t& out) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  const char* begin = text.c_str() + i;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(begin, &end, 10);
  if (end == begin || *end != '\0' || errno == ERANGE) return false;
  // strtoll also skips tabs and other white space; only blanks lead a number here.
  if (IsBlank(*begin)) return false;
  out = v;
  return true;
}

bool ToInt32(const std::string& text, int32_t& out) {
  int64_t v = 0;
  // The range check uses the 64-bit value, so "3000000000" is refused instead of wrapping around.
  if (!ToInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

TServiceSettings DefaultServiceSettings() {
  return {"https://download.tarvenic.com/free/", "https://download.tarvenic.com/paid/", "ANON"};
}

const TServiceSettings& ServiceSettings() { return CurrentSettings(); }

void SetServiceSettings(const TServiceSettings& settings) { CurrentSettings() = settings; }

std::string NormalizeBaseUrl(std::string_view text) {
  const std::string url = Trim(text);
  // The query follows a base URL at once: it has none of its own, no fragment and no user
  // information; no "\" either (the URL standard reads it as "/" in a path, WinHTTP does not),
  // and no blank or character beyond ASCII.
  for (char c : url)
    if (IsBlank(c) || static_cast<unsigned char>(c) >= 127 || c == '?' || c == '#' || c == '@' || c == '\\')
      return {};
  // The text must be a URL that ReadRequestUrl accepts. The result is that reading's Fetch form.
  const TRequestUrl reading = ReadRequestUrl(url);
  if (!reading.Accepted) return {};
  std::string base = reading.Fetch;
  if (base.back() != '/') base += '/';
  return base;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string GetHostRoot(const std::string& dir) {
  // The path climbs three folders above dir. The ".." parts are resolved below, one folder at a
  // time.
  std::string path = dir + "..\\..\\..\\";
  for (char& c : path)
    if (c == '/') c = '\\';
  // Root: "X:\", or "\\server\share\" for a UNC path; the rest is a list of folders.
  std::string root;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':') {
    root = path.substr(0, 2) + "\\";
    pos = 2;
  } else if (path.rfind("\\\\", 0) == 0) {
    size_t server = path.find('\\', 2);
    size_t share = server == std::string::npos ? std::string::npos : path.find('\\', server + 1);
    if (share == std::string::npos) share = path.size();
    root = path.substr(0, share) + "\\";
    pos = share;
  } else if (!path.empty() && path[0] == '\\') {
    root = "\\";
  }
  std::vector<std::string> folders;
  while (pos < path.size()) {
    size_t next = path.find('\\', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root is ignored, so the result never climbs above the root.
      if (!folders.empty()) folders.pop_back();
      continue;
    }
    folders.push_back(part);
  }
  std::string result = root;
  for (const std::string& f : folders) result += f + "\\";
  // When no root or folder remains, the result is "\".
  if (result.empty() || result.back() != '\\') result += '\\';
  return result;
}

std::string MakeDownloadInfo(const std::string& f0, const std::string& f1, const std::string& name,
                             int32_t sizeKB, int32_t a, int32_t b) {
  // The fields are written in the order f0, f1, name, a, sizeKB, b. ParseDownloadInfo reads them
  // back in the same order.
  return f0 + "|" + f1 + "|" + name + "|" + std::to_string(a) + "|" + std::to_string(sizeKB) + "|" +
         std::to_string(b);
}

void ParseDownloadInfo(const std::string& info, std::string& f0, std::string& f1, std::string& name,
                       int64_t& sizeKB, int32_t& a, int32_t& b) {
  f0.clear();
  f1.clear();
  name.clear();
  sizeKB = 0;
  a = 0;
  b = 0;
  // Only the text before the first ";" is read.
  std::string text = Trim(std::string_view(info).substr(0, info.find(';')));
  std::vector<std::string> fields = SplitLimited(text, '|', 6);
  // Missing fields become empty. Empty fields fail the number checks, so a, b and sizeKB end up 0.
  fields.resize(6);
  f0 = fields[0];
  f1 = fields[1];
  name = fields[2];
  if (!ToInt32(fields[3], a)) a = 0;
  if (!ToInt32(fields[5], b)) b = 0;
  // sizeKB uses -1 to mark text that is not a number; it then ends as 0. A written 0 becomes 1,
  // and a written -1 also ends as 0.
  if (!ToInt64(fields[4], sizeKB)) sizeKB = -1;
  if (sizeKB == 0)
    sizeKB = 1;
  else if (sizeKB == -1)
    sizeKB = 0;
}

std::string UrlEncode(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    // A space becomes "+", and ".", "/", "\" and alphanumerics stay. Every other byte becomes %XX
    // in upper case, so "a b&" gives "a+b%26".
    if (c == ' ') {
      out += '+';
    } else if (c == '.' || c == '/' || c == '\\' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
               (c >= 'a' && c <= 'z')) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string PlusToSpace(std::string s) {
  for (char& c : s)
    if (c == '+') c = ' ';
  return s;
}

void SplitKeyValue(const std::string& s, bool upper, std::string& key, std::string& value) {
  key = Trim(s);
  value.clear();
  size_t eq = key.find('=');
  // Without "=", the whole trimmed text becomes the key and the value is empty.
  if (eq == std::string::npos) return;
  value = Trim(std::string_view(key).substr(eq + 1));
  key = Trim(std::string_view(key).substr(0, eq));
  if (upper)
    for (char& c : key) c = UpperAscii(c);
}

int32_t ParseServiceReply(std::string_view reply, std::string& errText) {
  int32_t result = 0;
  errText = kDefaultServiceError;
  // The reply is cut to kServiceReplyMax characters and then to at most 16 "&" parts. Anything
  // after that is ignored.
  reply = reply.substr(0, kServiceReplyMax);
  for (const std::string& part : SplitLimited(reply, '&', 16)) {
    size_t eq = part.find('=');
    if (part.empty() || eq == std::string::npos) continue;
    std::string key = part.substr(0, eq);
    for (char& c : key) c = UpperAscii(c);
    std::string value = part.substr(eq + 1);
    if (key == "ERRCODE") {
      // If ERRCODE appears more than once, the last value wins. A value that is not a number gives
      // 0.
      if (!ToInt32(value, result)) result = 0;
    } else if (key == "ERRMSG") {
      // The last ERRMSG wins. Only "+" is decoded here, and "%XX" sequences stay as they are.
      errText = "ERROR: " + PlusToSpace(value);
    }
  }
  return result;
}

bool ReadServiceReplyLine(const std::string& fileName, std::string& line) {
  line.clear();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  // At most kServiceReplyMax bytes are read. An empty or unreadable file returns false.
  std::string data(kServiceReplyMax, '\0');
  size_t n = std::fread(data.data(), 1, data.size(), file.get());
  if (n == 0) return false;
  data.resize(n);
  // The line ends at the first CR or LF. With neither, it is all the bytes that were read.
  line = data.substr(0, data.find_first_of("\r\n"));
  return true;
}

std::string BuildServiceUrl(const std::string& file, const std::string& user, const std::string& pwd,
                            const std::string& cd, int32_t pc, int64_t size, bool free) {
  const TServiceSettings& settings = ServiceSettings();
  const std::string& base = free ? settings.FreeBaseUrl : settings.PaidBaseUrl;
  // These references bind either to the shared settings or to the arguments, which both outlive
  // the call.
  const std::string& u = Trim(user).empty() ? settings.FallbackAccount : user;
  const std::string& p = Trim(pwd).empty() ? settings.FallbackAccount : pwd;
  // Only the user and password are URL-encoded. file and cd are inserted as they are passed in.
  return base + "?interface=simpleMachine&file=" + file + "&usr=" + UrlEncode(u) + "&pwd=" + UrlEncode(p) +
         "&cd=" + cd + "&pc=" + std::to_string(pc) + "&size=" + std::to_string(size);
}
