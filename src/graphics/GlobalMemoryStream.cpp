// TGlobalMemoryStream: reads a clipboard block in place.
#include "graphics/GlobalMemoryStream.h"

TGlobalMemoryStream::TGlobalMemoryStream(HGLOBAL handle) : handle_(handle) {
  // A null handle or a block that cannot be locked gives a stream of 0 bytes.
  void* memory = handle ? GlobalLock(handle) : nullptr;
  locked_ = memory != nullptr;
  // GlobalSize may report more bytes than the block was asked for, and all of them are readable.
  SetPointer(static_cast<uint8_t*>(memory), locked_ ? static_cast<int64_t>(GlobalSize(handle)) : 0);
}

TGlobalMemoryStream::~TGlobalMemoryStream() {
  if (locked_) GlobalUnlock(handle_);
  // The pointer is cleared so the base stream no longer refers to the unlocked block.
  SetPointer(nullptr, 0);
}
