// The platform's own limit for the engine: a bare WinHTTP read loop that downloads one URL into a
// file with a given read size, with nothing else around it (no events, no threads). Prints the
// bytes written, the wall and CPU seconds and the number of reads.
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProcessCpu.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "winhttp_read_loop: %s failed (%lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: winhttp_read_loop <url> <destination> <read size in bytes> <direct|query>\n");
    return 2;
  }
  const std::string urlText = argv[1];
  const std::wstring url(urlText.begin(), urlText.end());
  const DWORD readSize = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
  // "query" asks WinHttpQueryDataAvailable before each read and reads only what it reports.
  const bool query = std::string(argv[4]) == "query";
  if (readSize == 0) return Fail("the read size");

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return Fail("WinHttpCrackUrl");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  HANDLE file = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("CreateFile");
  std::vector<unsigned char> buffer(readSize);

  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  const double cpuBefore = CpuSeconds();
  QueryPerformanceCounter(&begin);
  HINTERNET session = WinHttpOpen(L"ReadLoop", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  HINTERNET connection = session ? WinHttpConnect(session, host.c_str(), parts.nPort, 0) : nullptr;
  HINTERNET request = connection ? WinHttpOpenRequest(connection, L"GET", object.c_str(), nullptr,
                                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                 : nullptr;
  if (!request) return Fail("opening the request");
  if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request, nullptr))
    return Fail("the request");

  unsigned long long bytes = 0, reads = 0;
  double firstData = -1;
  for (;;) {
    DWORD want = readSize;
    if (query) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) return Fail("WinHttpQueryDataAvailable");
      if (available == 0) break;
      if (available < want) want = available;
    }
    DWORD got = 0;
    if (!WinHttpReadData(request, buffer.data(), want, &got)) return Fail("WinHttpReadData");
    if (got == 0) break;
    ++reads;
    if (firstData < 0) {
      QueryPerformanceCounter(&end);
      firstData = static_cast<double>(end.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
    }
    DWORD written = 0;
    if (!WriteFile(file, buffer.data(), got, &written, nullptr) || written != got) return Fail("WriteFile");
    bytes += got;
  }
  WinHttpCloseHandle(request);
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  CloseHandle(file);
  QueryPerformanceCounter(&end);
  const double cpu = CpuSeconds() - cpuBefore;
  const double seconds = static_cast<double>(end.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
  // One line for run.sh: bytes, wall seconds, CPU seconds, reads, seconds until the first data.
  std::printf("%llu %.6f %.6f %llu %.6f\n", bytes, seconds, cpu, reads, firstData);
  return 0;
}
