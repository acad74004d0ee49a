// One download through WinHTTP: request, status and length, body into the destination file.
#include "HttpTransfer.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <vector>

#include "EngineUnits.h"
#include "base/KernelHandles.h"

namespace {

// Lets UniqueHandle close WinHTTP handles. In Download the session, connection and request are
// locals declared in that order, so they close in reverse, request first.
struct InternetTraits {
  static HINTERNET Invalid() { return nullptr; }
  static void Close(HINTERNET h) { WinHttpCloseHandle(h); }
};
using UniqueInternet = UniqueHandle<HINTERNET, InternetTraits>;

// Received bytes gather in a buffer of this size and reach the file in writes of this size,
// followed by one shorter final write.
constexpr size_t kBufferSize = 1024 * 1024;

// Each byte becomes one UTF-16 unit, which is right only for ASCII; PrepareRequestUrl leaves the
// URL all ASCII.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Size from the Content-Length header; -1 when absent or not a number.
int64_t ContentLength(HINTERNET request) {
  wchar_t text[64] = {};
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return -1;
  int64_t value = 0;
  bool digits = false;
  for (const wchar_t* p = text; *p; ++p) {
    // The check before each step keeps value * 10 + 9 within int64_t. A sign, a space or any other
    // character gives -1, and so does an empty text; "1048576" gives 1048576.
    if (*p < L'0' || *p > L'9' || value > (INT64_MAX - 9) / 10) return -1;
    value = value * 10 + (*p - L'0');
    digits = true;
  }
  return digits ? value : -1;
}

bool WriteAll(HANDLE file, const unsigned char* data, size_t n) {
  while (n > 0) {
    DWORD written = 0;
    // A write that reports zero bytes counts as a failure, so the loop cannot spin.
    if (!WriteFile(file, data, static_cast<DWORD>(n), &written, nullptr) || written == 0) return false;
    data += written;
    n -= written;
  }
  return true;
}

// The transfer itself; true for a complete 2xx body.
bool Download(const TTransferRequest& request, TJobReporter& reporter) {
  std::wstring url = Widen(PrepareRequestUrl(request.Url));
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Lengths of -1 with null pointers make WinHttpCrackUrl point into url instead of copying, so
  // each part is taken with its length, not as a terminated string.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // A host is never sent percent-encoded: an international name comes in its "xn--" form (the
  // program converts it), and one with other bytes beyond ASCII is not fetched.
  if (host.find(L'%') != std::wstring::npos) return false;
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  // The object is the path followed by the query; a URL with neither asks for "/".
  if (object.empty()) object = L"/";

  std::wstring proxy;
  // With a proxy host the session uses only that proxy, as "host:port" when the port is above 0;
  // without one it connects directly.
  if (!request.ProxyHost.empty()) {
    proxy = Widen(request.ProxyHost);
    if (request.ProxyPort > 0) proxy += L":" + std::to_wstring(request.ProxyPort);
  }
  UniqueInternet session(WinHttpOpen(L"VeskDownload/1.0",
                                     proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                     proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return false;
  UniqueInternet connection(WinHttpConnect(session.Get(), host.c_str(), parts.nPort, 0));
  if (!connection) return false;
  // Escaping is off: the service's query keeps its "\" (WinHTTP would send %5C); the URL was
  // made safe for the request line above.
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  UniqueInternet req(WinHttpOpenRequest(connection.Get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  // A stop is seen only between these blocking calls; one requested during a call takes effect
  // when the call returns.
  if (!req || reporter.StopRequested()) return false;
  if (!WinHttpSendRequest(req.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      reporter.StopRequested() || !WinHttpReceiveResponse(req.Get(), nullptr) || reporter.StopRequested())
    return false;

  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(req.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return false;
  const int64_t total = ContentLength(req.Get());
  const TEngineUnits units(total);

  // The file is created after the response headers arrive, whatever the status, and replaces any
  // file of that name. A non-2xx body is written too, and the status turns the result to false at
  // the end.
  UniqueFile file(CreateFileA(request.Destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  reporter.Reset();
  reporter.Total(units.TotalValue());

  std::vector<unsigned char> buffer(kBufferSize);
  size_t fill = 0;
  uint64_t received = 0;
  bool readFailed = false;
  for (;;) {
    if (reporter.StopRequested()) return false;
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(req.Get(), &available)) {
      readFailed = true;
      break;
    }
    if (available == 0) break;
    // Reading only what is there keeps a slow transfer's progress and stop responsive.
    DWORD want = static_cast<DWORD>(std::min<size_t>(available, buffer.size() - fill)), got = 0;
    // The read asks for at most what is available and what still fits: with 900000 bytes buffered
    // and 300000 available, 148576 are read, and the full buffer is flushed below.
    if (!WinHttpReadData(req.Get(), buffer.data() + fill, want, &got)) {
      readFailed = true;
      break;
    }
    if (got == 0) break;
    fill += got;
    received += got;
    if (fill == buffer.size()) {
      if (!WriteAll(file.Get(), buffer.data(), fill)) return false;
      fill = 0;
    }
    // A progress goes out after every read; the reporter records each one but limits how often it
    // sends a wake-up.
    reporter.Progress(units.PositionValue(received));
  }
  // The buffered tail is written even after a failed read, while a stop at the top of the loop
  // returns without writing it.
  if (!WriteAll(file.Get(), buffer.data(), fill)) return false;
  if (readFailed || reporter.StopRequested()) return false;
  if (status < 200 || status > 299) return false;
  // With a known length, the bytes received must match it exactly; without one, whatever arrived
  // counts as complete.
  return total < 0 || static_cast<uint64_t>(total) == received;
}

}  // namespace

std::string PrepareRequestUrl(const std::string& url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : url) {
    unsigned char c = static_cast<unsigned char>(ch);
    // The fragment is never sent, so the URL ends at the first "#".
    if (c == '#') break;
    // Control bytes, the space, DEL and every byte above ASCII become %XX in upper-case hex: a
    // space gives "%20", byte 0xC3 gives "%C3". Existing escapes and "\" pass unchanged.
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

void RunTransfer(const TTransferRequest& request, TJobReporter& reporter) {
  bool ok = false;
  try {
    ok = Download(request, reporter);
  } catch (const std::exception&) {
    ok = false;  // out of memory: the transfer fails like any other
  }
  // Every return from Download, and every std::exception it throws, ends here with 0 or 1; End
  // replaces that value with the stopped value for a stopped job.
  reporter.End(ok ? 1 : 0);
}
