// Helpers of the engine tests: the service's byte pattern, fixture paths and file reading.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Byte i of the loopback service's and the fixtures' pattern: B[i % 65521] with
// B[j] = ((j * 7) ^ (j >> 8)) & 0xFF.
inline unsigned char PatternByte(uint64_t i) {
  uint32_t j = static_cast<uint32_t>(i % 65521);
  return static_cast<unsigned char>(((j * 7) ^ (j >> 8)) & 0xFF);
}

inline std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(PatternByte(i));
  return s;
}

// A Linux path as the test program opens it: unchanged natively, on drive Z: under Wine.
inline std::string HostPath(const std::string& unixPath) {
#if defined(_WIN32)
  std::string p = "Z:" + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
#else
  return unixPath;
#endif
}

inline std::string EngineFixturePath(const std::string& name) { return HostPath(std::string(VESK_ENGINE_FIXTURES) + "/" + name); }

inline bool ReadWholeFile(const std::string& path, std::string& out) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
  return true;
}
