// TGlobalMemoryStream: a read-only stream over a global memory block, locked while it lives.
#pragma once

#include <windows.h>

#include "base/Streams.h"

class TGlobalMemoryStream : public TCustomMemoryStream {
public:
  // The block is not owned: the stream never frees it. A block that cannot be locked reads as empty.
  explicit TGlobalMemoryStream(HGLOBAL handle);
  ~TGlobalMemoryStream() override;
  TGlobalMemoryStream(const TGlobalMemoryStream&) = delete;
  TGlobalMemoryStream& operator=(const TGlobalMemoryStream&) = delete;
  HGLOBAL Handle() const { return handle_; }

private:
  HGLOBAL handle_;
  bool locked_ = false;
};
