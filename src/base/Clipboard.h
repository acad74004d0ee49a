// TClipboard: the system clipboard, opened for a hidden message-only window that it owns.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/GdiHandles.h"

class TGraphic;
class TPicture;

class TClipboard {
public:
  TClipboard() = default;
  TClipboard(const TClipboard&) = delete;
  TClipboard& operator=(const TClipboard&) = delete;
  ~TClipboard();

  // Opens may nest; the clipboard is closed when the last Close matches the first Open.
  // Raises Exception "Cannot open clipboard" when another window holds it.
  void Open();
  void Close();
  void Clear();
  bool HasFormat(uint16_t format) const;
  // The block of a format, owned by the clipboard; null when the format is not there.
  HANDLE GetAsHandle(uint16_t format);
  // Hands the block to the clipboard; on failure the block is freed and an error raised.
  void SetAsHandle(uint16_t format, HANDLE data);
  // Empties the clipboard and puts the graphic on it in the format it chooses.
  void Assign(TGraphic& graphic);
  // Loads the first registered graphic format found on the clipboard into the picture.
  // Raises EInvalidGraphic "Unsupported clipboard format" when there is none.
  void AssignTo(TPicture& picture);

private:
  HWND Window();
  UniqueWindow window_;
  int32_t openCount_ = 0;
};

// The process's clipboard object, made on first use; EndClipboard frees it.
TClipboard& Clipboard();
void EndClipboard();
