// The host that WinHTTP, which the engine hands each URL to, reads from a URL.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <string>

inline std::string WinHttpHost(const std::string& url) {
  std::wstring wide(url.begin(), url.end());
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    ADD_FAILURE() << "WinHttpCrackUrl refused " << url << ": error " << GetLastError();
    return {};
  }
  return std::string(parts.lpszHostName, parts.lpszHostName + parts.dwHostNameLength);
}
