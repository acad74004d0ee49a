// Palette cache: sharing by content, counting holders, and deleting GDI palettes at the last one.
#include <gtest/gtest.h>
#include <windows.h>

#include "graphics/PaletteCache.h"

namespace {

// Entry i gets red i, green 255 - i and blue 7, so entry 3 reads back below as 3, 252, 7.
TColorTable Table() {
  TColorTable t{};
  for (int i = 0; i < 256; ++i) t[i] = MakeRGBQuad(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7);
  return t;
}

// GetObjectType reports OBJ_PAL only while the handle names a live GDI palette, so the result
// turns false once the cache has called DeleteObject on it.
bool IsPalette(HPALETTE p) { return GetObjectType(p) == OBJ_PAL; }

TEST(PaletteCache, EqualTablesShareOnePalette) {
  TPaletteManager cache;
  TColorTable t = Table();
  HPALETTE a = cache.CreatePalette(t, 16);
  // The same table and count give back the first handle: no second GDI palette is made, and the
  // one item's RefCount goes to 2.
  HPALETTE b = cache.CreatePalette(t, 16);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  ASSERT_EQ(cache.Items().size(), 1u);
  EXPECT_EQ(cache.Items()[0]->RefCount, 2);
  // A zero count with a null buffer makes GetPaletteEntries return the palette's entry count,
  // which is 16 (the count passed), not the table's 256.
  EXPECT_EQ(GetPaletteEntries(a, 0, 0, nullptr), 16u);
  PALETTEENTRY e[16];
  GetPaletteEntries(a, 0, 16, e);
  EXPECT_EQ(e[3].peRed, 3);
  EXPECT_EQ(e[3].peGreen, 252);
  EXPECT_EQ(e[3].peBlue, 7);

  // DeletePalette takes the handle by reference and nulls the caller's variable. The GDI palette
  // lives on while b still holds it.
  cache.DeletePalette(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_TRUE(IsPalette(b));
  // The raw handle is copied because the next call nulls b, and the copy is needed to check that
  // the object is gone.
  HPALETTE keep = b;
  cache.DeletePalette(b);
  EXPECT_EQ(b, nullptr);
  EXPECT_FALSE(IsPalette(keep));
  EXPECT_TRUE(cache.Items().empty());
}

TEST(PaletteCache, CountAndColourOrderMakeNewItems) {
  TPaletteManager cache;
  TColorTable t = Table();
  HPALETTE a = cache.CreatePalette(t, 16);
  // Only the count differs, so a second item is made even though its first 16 entries match.
  HPALETTE b = cache.CreatePalette(t, 17);
  EXPECT_NE(a, b);
  // Red and blue swapped in one entry: the same identity sum, other bytes.
  TColorTable swapped = t;
  std::swap(swapped[5].Red, swapped[5].Blue);
  HPALETTE c = cache.CreatePalette(swapped, 16);
  EXPECT_NE(c, a);
  ASSERT_EQ(cache.Items().size(), 3u);
  // Items 0 and 2 share an ID but stay separate, so equal IDs alone never make a match.
  EXPECT_EQ(cache.Items()[0]->ID, cache.Items()[2]->ID);
  // Entries beyond the count are neither compared nor stored.
  TColorTable tail = t;
  tail[200] = MakeRGBQuad(1, 2, 3);
  // Entry 200 lies past the count of 16, so this table matches item 0 and returns handle a.
  EXPECT_EQ(cache.CreatePalette(tail, 16), a);
  // The stored table is zero from entry 16 on, so entries past the count were never copied.
  EXPECT_EQ(cache.Items()[0]->ColorTable[20], TRGBQuad{});
}

TEST(PaletteCache, IdentitySum) {
  TPaletteManager cache;
  TColorTable black{};
  cache.CreatePalette(black, 256);
  TColorTable white{};
  white[0] = MakeRGBQuad(255, 255, 255);
  cache.CreatePalette(white, 1);
  // The expected IDs fit the colour bytes summed plus one per entry: 256 black entries give 0 +
  // 256, and one white entry gives 765 + 1 = 766.
  EXPECT_EQ(cache.Items()[0]->ID, 256);
  EXPECT_EQ(cache.Items()[1]->ID, 766);
}

TEST(PaletteCache, ForeignAndNullHandlesAreLeftAlone) {
  TPaletteManager cache;
  TColorTable t = Table();
  cache.CreatePalette(t, 4);
  struct {
    WORD version, count;
    PALETTEENTRY entries[1];
  } log{0x300, 1, {{1, 2, 3, 0}}};
  HPALETTE foreign = CreatePalette(reinterpret_cast<LOGPALETTE*>(&log));
  HPALETTE variable = foreign;
  // This handle was not made by the cache, so the variable is not nulled and the palette is not
  // deleted.
  cache.DeletePalette(variable);
  EXPECT_EQ(variable, foreign);
  EXPECT_TRUE(IsPalette(foreign));
  DeleteObject(foreign);
  HPALETTE none = nullptr;
  // A null handle is ignored, and the cache keeps its one item.
  cache.DeletePalette(none);
  EXPECT_EQ(cache.Items().size(), 1u);
}

TEST(PaletteCache, ProcessCacheIsMadeOnFirstUseAndFreedWithItsPalettes) {
  // PaletteManager() makes one instance on its first call and returns it on every later call.
  HPALETTE p = PaletteManager().CreatePalette(Table(), 8);
  EXPECT_EQ(&PaletteManager(), &PaletteManager());
  // The palette is still held by this cache, yet it is deleted here. Afterwards PaletteManager()
  // gives an empty cache again.
  FreePaletteManager();
  EXPECT_FALSE(IsPalette(p));
  EXPECT_TRUE(PaletteManager().Items().empty());
}

}  // namespace
