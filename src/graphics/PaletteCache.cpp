// TPaletteManager: palettes shared by colour-table content.
#include "graphics/PaletteCache.h"

#include <algorithm>
#include <cstring>

namespace {

// Created by the first PaletteManager call and deleted by FreePaletteManager.
TPaletteManager* gPaletteManager = nullptr;

}  // namespace

TPaletteItem::~TPaletteItem() {
  if (Palette) DeleteObject(Palette);
}

void TPaletteItem::Release() {
  // Remove erases the owning pointer, which destroys this item, so nothing may touch it after that
  // call.
  if (--RefCount <= 0) owner_.Remove(this);
}

void TPaletteManager::Remove(TPaletteItem* item) {
  auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
  if (it != items_.end()) items_.erase(it);
}

HPALETTE TPaletteManager::CreatePalette(const TColorTable& colorTable, int32_t count) {
  // A count below 1 gives null; counts above 256 are cut to 256.
  if (count < 1) return nullptr;
  count = std::min(count, 256);
  uint32_t id = static_cast<uint32_t>(count);
  // The ID is a quick key only: red (255,0,0) and blue (0,0,255) give 2 + 255 + 255 = 512; tables
  // with equal IDs are still compared byte for byte.
  for (int32_t i = 0; i < count; ++i) id += colorTable[i].Red + colorTable[i].Green + colorTable[i].Blue;
  size_t bytes = sizeof(TRGBQuad) * static_cast<size_t>(count);
  for (auto& item : items_) {
    if (item->ID == static_cast<int32_t>(id) && item->Count == count &&
        std::memcmp(item->ColorTable.data(), colorTable.data(), bytes) == 0) {
      // A cached match gains one more holder and its palette is shared.
      item->AddRef();
      return item->Palette;
    }
  }
  auto item = std::make_unique<TPaletteItem>(*this);
  item->ID = static_cast<int32_t>(id);
  std::memcpy(item->ColorTable.data(), colorTable.data(), bytes);
  item->Count = count;
  // LOGPALETTE with room for 256 entries; the system reads the first palNumEntries.
  struct {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[256];
  } logPalette{};
  static_assert(sizeof(PALETTEENTRY) == sizeof(TPaletteEntry));
  logPalette.palVersion = 0x300;
  logPalette.palNumEntries = static_cast<WORD>(count);
  TPaletteEntries entries;
  RGBQuadsToPaletteEntries(colorTable, entries);
  // All 256 entries are copied, but the system reads only the first palNumEntries.
  std::memcpy(logPalette.palPalEntry, entries.data(), sizeof logPalette.palPalEntry);
  // If the system refuses, the item is still cached and null is returned.
  item->Palette = ::CreatePalette(reinterpret_cast<LOGPALETTE*>(&logPalette));
  item->AddRef();
  HPALETTE result = item->Palette;
  items_.push_back(std::move(item));
  return result;
}

void TPaletteManager::DeletePalette(HPALETTE& palette) {
  if (!palette) return;
  for (auto& item : items_) {
    if (item->Palette == palette) {
      // The variable is cleared before Release, which may delete the palette.
      palette = nullptr;
      item->Release();
      return;
    }
  }
}

TPaletteManager& PaletteManager() {
  if (!gPaletteManager) gPaletteManager = new TPaletteManager;
  return *gPaletteManager;
}

void FreePaletteManager() {
  // Deleting the manager frees every cached item and its palette, whatever holders remain.
  delete gPaletteManager;
  gPaletteManager = nullptr;
}
