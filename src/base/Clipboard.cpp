// TClipboard: clipboard access through a message-only owner window.
#include "base/Clipboard.h"

#include <memory>
#include <string>

#include "base/Exception.h"
#include "base/Graphic.h"
#include "base/GraphicErrors.h"

namespace {

// Closes the clipboard on every path out of a scope that opened it.
class ClipboardOpen {
public:
  // Open runs in the constructor, so when it throws no object exists and the destructor's Close
  // never runs, keeping openCount_ balanced.
  explicit ClipboardOpen(TClipboard& clipboard) : clipboard_(clipboard) { clipboard_.Open(); }
  ~ClipboardOpen() { clipboard_.Close(); }
  ClipboardOpen(const ClipboardOpen&) = delete;
  ClipboardOpen& operator=(const ClipboardOpen&) = delete;

private:
  TClipboard& clipboard_;
};

std::unique_ptr<TClipboard>& ClipboardInstance() {
  // A function-local static, so EndClipboard can reset it and a later Clipboard call makes a fresh
  // object.
  static std::unique_ptr<TClipboard> instance;
  return instance;
}

}  // namespace

TClipboard::~TClipboard() {
  // Closes once, whatever the nesting depth, when the object dies while still open.
  if (openCount_ > 0) CloseClipboard();
}

HWND TClipboard::Window() {
  // The window is made on the first Open and kept until the object dies, when UniqueWindow
  // destroys it.
  if (!window_) {
    // A clipboard emptied without an owner window refuses SetClipboardData.
    window_.Reset(CreateWindowExA(0, "STATIC", "VeskClipboard", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr));
    if (!window_) throw Exception(CallFailedMessage("CreateWindowExA", GetLastError()));
  }
  return window_.Get();
}

void TClipboard::Open() {
  if (openCount_ == 0) {
    HWND window = Window();
    if (!OpenClipboard(window)) throw Exception("Cannot open clipboard");
  }
  ++openCount_;
}

void TClipboard::Close() {
  // An unmatched Close is ignored, so the count never goes below 0.
  if (openCount_ == 0) return;
  if (--openCount_ == 0) CloseClipboard();
}

void TClipboard::Clear() {
  ClipboardOpen open(*this);
  EmptyClipboard();
}

bool TClipboard::HasFormat(uint16_t format) const { return IsClipboardFormatAvailable(format) != FALSE; }

HANDLE TClipboard::GetAsHandle(uint16_t format) {
  ClipboardOpen open(*this);
  return GetClipboardData(format);
}

void TClipboard::SetAsHandle(uint16_t format, HANDLE data) {
  ClipboardOpen open(*this);
  if (!SetClipboardData(format, data)) {
    // The error code is read before GlobalFree, which could change it; after a failed
    // SetClipboardData the block is still the caller's, so it is freed here.
    DWORD error = GetLastError();
    GlobalFree(data);
    throw Exception(CallFailedMessage("SetClipboardData", error));
  }
}

void TClipboard::Assign(TGraphic& graphic) {
  ClipboardOpen open(*this);
  EmptyClipboard();
  uint16_t format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  graphic.SaveToClipboardFormat(format, data, palette);
  // SetAsHandle opens a second time (count 2), so the clipboard stays open for the palette below.
  SetAsHandle(format, data);
  // The palette goes to the clipboard only when SetClipboardData takes it; otherwise it is deleted
  // here.
  if (palette && !SetClipboardData(CF_PALETTE, palette)) DeleteObject(palette);
}

void TClipboard::AssignTo(TPicture& picture) {
  ClipboardOpen open(*this);
  UINT format = 0;
  // Enumeration starts at 0 and ends when 0 comes back; formats are tried in the clipboard's order
  // and the first with a registered class is loaded. Values above 0xFFFF cannot be registered, so
  // they are skipped.
  while ((format = EnumClipboardFormats(format)) != 0) {
    if (format <= 0xFFFF && TPicture::SupportsClipboardFormat(static_cast<uint16_t>(format))) {
      HANDLE data = GetClipboardData(format);
      HPALETTE palette = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
      picture.LoadFromClipboardFormat(static_cast<uint16_t>(format), data, palette);
      return;
    }
  }
  throw EInvalidGraphic("Unsupported clipboard format");
}

TClipboard& Clipboard() {
  auto& instance = ClipboardInstance();
  if (!instance) instance = std::make_unique<TClipboard>();
  return *instance;
}

void EndClipboard() { ClipboardInstance().reset(); }
