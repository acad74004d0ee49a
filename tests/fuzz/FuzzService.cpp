// Fuzz target: the download service's texts: an error reply, a download info string and a key
// and value line, each read from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/ServiceFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::string errText;
  ParseServiceReply(text, errText);
  // The message comes from the reply's first 4 KiB only, behind its prefix.
  if (errText.size() > kServiceReplyMax + 7 || errText.rfind("ERROR: ", 0) != 0) std::abort();

  std::string f0, f1, name;
  int64_t sizeKB = 0;
  int32_t a = 0, b = 0;
  ParseDownloadInfo(text, f0, f1, name, sizeKB, a, b);
  if (f0.size() + f1.size() + name.size() > size) std::abort();
  // What the manager writes for its own package reads back as written.
  const std::string made = MakeDownloadInfo(f0, f1, name, 7, a, b);
  if (f0.find_first_of("|;") == std::string::npos && f1.find_first_of("|;") == std::string::npos &&
      name.find_first_of("|;") == std::string::npos && Trim(made) == made) {
    std::string g0, g1, gname;
    int64_t gsize = 0;
    int32_t ga = 0, gb = 0;
    ParseDownloadInfo(made, g0, g1, gname, gsize, ga, gb);
    if (g0 != f0 || g1 != f1 || gname != name || gsize != 7 || ga != a || gb != b) std::abort();
  }

  std::string key, value;
  SplitKeyValue(text, true, key, value);
  if (key.size() + value.size() > size) std::abort();
  UrlEncode(text);
  return 0;
}
