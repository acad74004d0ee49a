// TPaletteManager: a process-wide cache of GDI palettes shared by colour-table content and counted
// by holders.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/ColorRecords.h"

class TPaletteManager;

// One cached palette; the manager's list owns it, and its last Release removes it from there.
class TPaletteItem {
public:
  explicit TPaletteItem(TPaletteManager& owner) : owner_(owner) {}
  ~TPaletteItem();
  TPaletteItem(const TPaletteItem&) = delete;
  TPaletteItem& operator=(const TPaletteItem&) = delete;

  void AddRef() { ++RefCount; }
  // Subtracts one holder; at 0 or below the item is freed (deleting its palette).
  void Release();

  int32_t ID = 0;              // Count plus the sum of red, green and blue of the used entries
  HPALETTE Palette = nullptr;  // owned
  int32_t RefCount = 0;
  TColorTable ColorTable{};    // first Count entries used, the rest zero
  int32_t Count = 0;

private:
  TPaletteManager& owner_;
};

class TPaletteManager {
public:
  TPaletteManager() = default;
  TPaletteManager(const TPaletteManager&) = delete;
  TPaletteManager& operator=(const TPaletteManager&) = delete;

  // A palette for the first count entries (1 to 256) of the table, shared with every other
  // holder of the same colours; each call counts one more holder. Null when the system refuses.
  HPALETTE CreatePalette(const TColorTable& colorTable, int32_t count);
  // Gives back a handle that CreatePalette handed out and sets the variable to null; a handle the
  // cache did not make is left alone, variable included.
  void DeletePalette(HPALETTE& palette);

  const std::vector<std::unique_ptr<TPaletteItem>>& Items() const { return items_; }

private:
  friend class TPaletteItem;
  void Remove(TPaletteItem* item);
  std::vector<std::unique_ptr<TPaletteItem>> items_;  // in the order they were added
};

// The process-wide cache; the first call creates it, FreePaletteManager deletes it with every
// palette still cached.
TPaletteManager& PaletteManager();
void FreePaletteManager();
