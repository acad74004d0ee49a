// TDownload: derived texts and the service error of a failed download.
#include "app/Download.h"

#include "app/SystemServices.h"
#include "engine/ServiceFormats.h"
#include "util/Paths.h"
#include "util/SizeText.h"

namespace {

// SplitInfo fills these from the info string. f0 and f1 serve as the two folder parts and sizeKB
// as the declared size in kilobytes.
struct TInfoFields {
  std::string f0, f1, name;
  int64_t sizeKB = 0;
  int32_t a = 0, b = 0;
};

// Each getter parses Info afresh; nothing is cached between calls.
TInfoFields SplitInfo(const std::string& info) {
  TInfoFields fields;
  ParseDownloadInfo(info, fields.f0, fields.f1, fields.name, fields.sizeKB, fields.a, fields.b);
  return fields;
}

}  // namespace

bool IsDoneStatus(uint8_t status) { return status == dsError || status == dsCancelled || status == dsFinished; }

TDownload::TDownload(const std::string& url, const std::string& destination, const std::string& info)
    : URL(url), Destination(destination), Info(info) {}

std::string TDownload::GetDisplayName() const {
  TInfoFields fields = SplitInfo(Info);
  std::string name = fields.name;
  if (Flags & dfShowFolders) {
    // The folders are prepended f1 first, so the result reads f0\f1\name. With f0 "A", f1 "B" and
    // name "x", the result is "A\B\x"; an empty folder is skipped.
    if (!fields.f1.empty()) name = fields.f1 + "\\" + name;
    if (!fields.f0.empty()) name = fields.f0 + "\\" + name;
  }
  return name;
}

std::string TDownload::GetInstallTarget() const {
  if (SubPath.empty()) return {};
  std::string target = SubPath;
  AddBackslash(target);
  if (Flags & dfInstallIntoFolders) {
    TInfoFields fields = SplitInfo(Info);
    if (!fields.f0.empty()) target += fields.f0 + "\\";
    if (!fields.f1.empty()) target += fields.f1 + "\\";
  }
  return target;
}

int32_t TDownload::GetSize() const {
  // The low 32 bits of the kilobytes shifted by 10, as the bar's signed 32-bit scale.
  uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(SplitInfo(Info).sizeKB));
  // For example, 1536 KB gives 1536 << 10 = 1572864.
  return static_cast<int32_t>(low << 10);
}

std::string TDownload::GetSizeText() const {
  int64_t sizeKB = SplitInfo(Info).sizeKB;
  // Kilobytes times 1024 in 64 bits; the size text works from a single-precision value anyway.
  int64_t bytes = static_cast<int64_t>(static_cast<uint64_t>(sizeKB) << 10);
  return FormatSize(1, kSizeShortUnit, false, bytes);
}

std::string TDownload::GetStatusText() const {
  switch (Status) {
    case dsError:
      return "error";
    case dsCancelled:
      return "cancelled";
    case dsFinished:
      return "finished";
  }
  // dsQueued, dsActive and any unknown status fall through to the empty text.
  return {};
}

int32_t TDownload::ReadServerError(IFileSystem& files) {
  // Error is reset before the file is checked, so each early return leaves the default message and
  // the code 0.
  Error = kDefaultServiceError;
  std::string line;
  if (!files.FileExists(Destination) || !files.ReadReplyLine(Destination, line)) return 0;
  return ParseServiceReply(line, Error);
}
