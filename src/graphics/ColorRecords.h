// Colour records in the Windows layouts (colour-table, palette and old-style entries) and the
// conversions between them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Colour-table entry of a DIB: blue, green, red, reserved (the layout of RGBQUAD).
struct TRGBQuad {
  uint8_t Blue = 0;
  uint8_t Green = 0;
  uint8_t Red = 0;
  uint8_t Reserved = 0;
  bool operator==(const TRGBQuad&) const = default;
};

// Entry of a GDI palette: red, green, blue, flags (the layout of PALETTEENTRY).
struct TPaletteEntry {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Flags = 0;
  bool operator==(const TPaletteEntry&) const = default;
};

// Entry of an old-style colour table: blue, green, red (the layout of RGBTRIPLE).
struct TRGBTriple {
  uint8_t Blue = 0;
  uint8_t Green = 0;
  uint8_t Red = 0;
};

static_assert(sizeof(TRGBQuad) == 4 && sizeof(TPaletteEntry) == 4 && sizeof(TRGBTriple) == 3);

using TColorTable = std::array<TRGBQuad, 256>;
using TPaletteEntries = std::array<TPaletteEntry, 256>;

inline TRGBQuad MakeRGBQuad(uint8_t red, uint8_t green, uint8_t blue) { return TRGBQuad{blue, green, red, 0}; }

inline TRGBQuad PaletteEntryToRGBQuad(const TPaletteEntry& entry) {
  return MakeRGBQuad(entry.Red, entry.Green, entry.Blue);
}

inline TPaletteEntry RGBQuadToPaletteEntry(const TRGBQuad& quad) {
  return TPaletteEntry{quad.Red, quad.Green, quad.Blue, 0};
}

// Both table conversions convert all 256 entries, whatever part of them is in use.
inline void PaletteEntriesToRGBQuads(const TPaletteEntries& source, TColorTable& dest) {
  for (std::size_t i = 0; i < 256; ++i) dest[i] = PaletteEntryToRGBQuad(source[i]);
}

inline void RGBQuadsToPaletteEntries(const TColorTable& source, TPaletteEntries& dest) {
  for (std::size_t i = 0; i < 256; ++i) dest[i] = RGBQuadToPaletteEntry(source[i]);
}
