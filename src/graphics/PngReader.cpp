// TPngImage: chunk parsing, row-by-row inflation, unfiltering, de-interlacing and conversion to
// blue-green-red and alpha rows.
#include "graphics/PngReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "base/GraphicErrors.h"
#include "base/Streams.h"

namespace {

// Every parse failure goes through here, so each message carries the "PNG is invalid: " prefix.
[[noreturn]] void Invalid(const std::string& reason) { throw EInvalidGraphic("PNG is invalid: " + reason); }

// PNG stores all multi-byte integers most significant byte first.
uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// Deflate gives at most 1032 bytes for each byte of input (a run of 258 per 2 bits).
constexpr uint64_t kDeflateMaxRatio = 1032;
// The rows handed out take 3 bytes a pixel, and 1 more with opacity: 32 times the raw rows of a
// 1-bit image, so a small file can ask for gigabytes of them. They may take kFreeRowBytes whatever
// the compressed data, and beyond that at most kMaxRowExpansion times its bytes. 1 GiB of rows is
// more than the 32-bit program can hold beside the DIB they are copied into, so the bound refuses
// no picture that it could show; larger ones must come with data of their size, as photographs do.
constexpr uint64_t kFreeRowBytes = uint64_t{1} << 30;
constexpr uint64_t kMaxRowExpansion = 64;

// Runs one load; memory that cannot be had ends it with the reader's error.
template <typename TLoad>
void Loading(TLoad&& load) {
  // Only std::bad_alloc is turned into EOutOfResources; EInvalidGraphic and any other exception
  // pass through unchanged.
  try {
    load();
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("PNG cannot be read: out of memory");
  }
}

// First column and row of a pass and the step between its columns and between its rows.
struct Pass {
  int x0, y0, dx, dy;
};
// The seven Adam7 passes in the order their rows appear in the data, as {x0, y0, dx, dy}.
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
// A non-interlaced image is read as a single pass that covers every pixel.
constexpr Pass kWhole = {0, 0, 1, 1};

// Counts the positions start, start + step, ... that lie below size. Width 10, start 4, step 8
// gives (10 - 4 + 7) / 8 = 1, column 4 only; width 3 with start 4 gives 0, an empty pass.
int32_t PassSize(int64_t size, int start, int step) {
  return size > start ? static_cast<int32_t>((size - start + step - 1) / step) : 0;
}

// The colour type and bit depth pairs that PNG allows; any other type is rejected.
bool ValidDepth(uint8_t type, uint8_t depth) {
  switch (type) {
    case kPngGray: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kPngPalette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kPngRgb:
    case kPngGrayAlpha:
    case kPngRgbAlpha: return depth == 8 || depth == 16;
    default: return false;
  }
}

// Samples per pixel. Gray and palette types have one sample, and so does any unknown type, though
// ValidDepth has already refused those.
int Channels(uint8_t type) {
  switch (type) {
    case kPngRgb: return 3;
    case kPngGrayAlpha: return 2;
    case kPngRgbAlpha: return 4;
    default: return 1;
  }
}

// Feeds the IDAT chunks to zlib and hands out exactly the bytes asked for.
class IdatInflater {
public:
  // spans_ is a reference, so the vector of IDAT spans must outlive the inflater.
  explicit IdatInflater(const std::vector<std::pair<const uint8_t*, size_t>>& spans) : spans_(spans) {
    const int rc = inflateInit(&z_);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK) Invalid("image data is corrupt");
  }
  // Releases zlib's state on every exit, including the exceptions thrown from Read.
  ~IdatInflater() { inflateEnd(&z_); }
  IdatInflater(const IdatInflater&) = delete;
  IdatInflater& operator=(const IdatInflater&) = delete;

  // Fills exactly count bytes. When zlib has used up its input, the next IDAT span is fed to it. A
  // stream that ends before count bytes are out means the data is truncated. Data left after the
  // last requested byte is never inflated.
  void Read(uint8_t* out, size_t count) {
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(count);
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0) {
        // Once the stream has ended, a later Read that needs more bytes fails here or at the
        // stream-end check.
        if (next_ == spans_.size() || ended_) Invalid("image data is truncated");
        z_.next_in = const_cast<Bytef*>(spans_[next_].first);
        z_.avail_in = static_cast<uInt>(spans_[next_].second);
        ++next_;
        continue;
      }
      // Z_BUF_ERROR only means no progress for now, so the loop goes on and supplies more input.
      int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        if (z_.avail_out > 0) Invalid("image data is truncated");
      } else if (rc == Z_MEM_ERROR) {
        throw std::bad_alloc();
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        Invalid("image data is corrupt");
      }
    }
  }

private:
  const std::vector<std::pair<const uint8_t*, size_t>>& spans_;
  size_t next_ = 0;
  bool ended_ = false;
  z_stream z_{};
};

// row and prev exclude the filter byte. A missing left neighbour, in the first bpp bytes, counts
// as 0. The first row of a pass is given a zeroed prev.
void Unfilter(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t bytes, size_t bpp) {
  switch (filter) {
    case 0:
      break;
    case 1:
      for (size_t i = bpp; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      break;
    case 2:
      for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      break;
    case 3:
      // With a left neighbour of 0, the average reduces to half the byte above.
      for (size_t i = 0; i < bpp && i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + (prev[i] >> 1));
      // The sum is formed in int before the shift: 200 + 100 = 300, which gives 150 instead of
      // wrapping.
      for (size_t i = bpp; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      break;
    case 4:
      // With a and c both 0, the Paeth predictor always picks b, the byte above.
      for (size_t i = 0; i < bpp && i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      for (size_t i = bpp; i < bytes; ++i) {
        int a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        int p = a + b - c;
        int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // Ties go to a, then b, then c, as PNG requires.
        int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        row[i] = static_cast<uint8_t>(row[i] + pred);
      }
      break;
    default:
      // Filter types above 4 end the load.
      Invalid("bad filter type");
  }
}

// The header, palette and transparency of one file, and the rows being filled.
struct Decoder {
  int32_t width = 0, height = 0;
  uint8_t depth = 0, type = 0;
  bool interlaced = false;
  // Entries stay in PLTE order, red, green, blue; ConvertRow reverses them.
  uint8_t palette[256][3] = {};
  int paletteCount = 0;
  // Load sets every entry to 255 before any chunk is read, so entries that tRNS leaves out stay
  // opaque.
  uint8_t paletteAlpha[256];
  bool haveTrns = false;
  // Compared with the raw samples at full depth, before any scaling.
  uint16_t trnsGray = 0, trnsR = 0, trnsG = 0, trnsB = 0;
  // Point into buffers owned by Load; alpha is null when the image has no transparency.
  uint8_t* bgr = nullptr;
  uint8_t* alpha = nullptr;
  int32_t stride = 0;

  // Samples below 8 bits are packed from the most significant bit. For depth 2 and k = 5: bit 10,
  // so byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
  uint32_t Sample(const uint8_t* row, int32_t k) const {
    switch (depth) {
      case 16: return GetBE16(row + 2 * static_cast<size_t>(k));
      case 8: return row[k];
      default: {
        size_t bit = static_cast<size_t>(k) * depth;
        return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
      }
    }
  }

  // Pixel i of a row of count pixels goes to column x0 + i * dx of row y.
  void ConvertRow(const uint8_t* row, int32_t count, int32_t y, int32_t x0, int32_t dx) const {
    // Colour rows are stride bytes apart, while alpha rows are exactly width bytes with no
    // padding.
    uint8_t* out = bgr + static_cast<ptrdiff_t>(y) * stride;
    uint8_t* a = alpha ? alpha + static_cast<ptrdiff_t>(y) * width : nullptr;
    switch (type) {
      case kPngRgb:
        for (int32_t i = 0; i < count; ++i) {
          int32_t x = x0 + i * dx;
          uint8_t* o = out + 3 * static_cast<ptrdiff_t>(x);
          if (depth == 8) {
            const uint8_t* s = row + 3 * static_cast<size_t>(i);
            // PNG order red, green, blue becomes blue, green, red.
            o[0] = s[2], o[1] = s[1], o[2] = s[0];
            // The 16-bit tRNS values are compared with 8-bit samples, so a value above 255 matches
            // no pixel.
            if (a) a[x] = (s[0] == trnsR && s[1] == trnsG && s[2] == trnsB) ? 0 : 255;
          } else {
            const uint8_t* s = row + 6 * static_cast<size_t>(i);
            // Each 16-bit sample keeps only its high byte, the first of its two bytes.
            o[0] = s[4], o[1] = s[2], o[2] = s[0];
            if (a) a[x] = (GetBE16(s) == trnsR && GetBE16(s + 2) == trnsG && GetBE16(s + 4) == trnsB) ? 0 : 255;
          }
        }
        break;
      case kPngRgbAlpha:
        for (int32_t i = 0; i < count; ++i) {
          int32_t x = x0 + i * dx;
          uint8_t* o = out + 3 * static_cast<ptrdiff_t>(x);
          if (depth == 8) {
            const uint8_t* s = row + 4 * static_cast<size_t>(i);
            o[0] = s[2], o[1] = s[1], o[2] = s[0];
            // a is never null here: colour types with an alpha channel always make Load allocate
            // the alpha rows.
            a[x] = s[3];
          } else {
            const uint8_t* s = row + 8 * static_cast<size_t>(i);
            o[0] = s[4], o[1] = s[2], o[2] = s[0];
            // s[6] is the high byte of the 16-bit alpha sample.
            a[x] = s[6];
          }
        }
        break;
      case kPngGrayAlpha:
        for (int32_t i = 0; i < count; ++i) {
          int32_t x = x0 + i * dx;
          uint8_t* o = out + 3 * static_cast<ptrdiff_t>(x);
          const uint8_t* s = row + (depth == 8 ? 2 : 4) * static_cast<size_t>(i);
          // Gray is copied into all three bytes; at 16 bits s[0] is the high byte.
          o[0] = o[1] = o[2] = s[0];
          a[x] = s[depth == 8 ? 1 : 2];
        }
        break;
      case kPngGray: {
        // At depth 16 maxValue is 65535 but is not used, because the high byte is taken instead.
        uint32_t maxValue = (1u << depth) - 1;
        for (int32_t i = 0; i < count; ++i) {
          int32_t x = x0 + i * dx;
          uint32_t v = Sample(row, i);
          // Lower depths are stretched to 0..255: depth 1 gives 1 → 255, depth 2 gives 2 → 170,
          // depth 4 gives 7 → 7 * 255 / 15 = 119.
          uint8_t g = depth == 16 ? static_cast<uint8_t>(v >> 8) : static_cast<uint8_t>(v * 255 / maxValue);
          uint8_t* o = out + 3 * static_cast<ptrdiff_t>(x);
          o[0] = o[1] = o[2] = g;
          // The raw sample is tested before scaling, so tRNS names the value as stored.
          if (a) a[x] = v == trnsGray ? 0 : 255;
        }
        break;
      }
      case kPngPalette:
        for (int32_t i = 0; i < count; ++i) {
          int32_t x = x0 + i * dx;
          uint32_t v = Sample(row, i);
          uint8_t* o = out + 3 * static_cast<ptrdiff_t>(x);
          // An index beyond the palette gives opaque black.
          if (v < static_cast<uint32_t>(paletteCount)) {
            // The palette's red-green-blue becomes blue-green-red.
            o[0] = palette[v][2], o[1] = palette[v][1], o[2] = palette[v][0];
            if (a) a[x] = paletteAlpha[v];
          } else {
            o[0] = o[1] = o[2] = 0;
            if (a) a[x] = 255;
          }
        }
        break;
    }
  }
};

}  // namespace

// Load does the work; Loading only turns a failed allocation into EOutOfResources.
void TPngImage::LoadFromMemory(const uint8_t* data, size_t size) {
  Loading([&] { Load(data, size); });
}

// The members are assigned only after every check and the whole decode have passed, so any
// exception leaves the image held before.
void TPngImage::Load(const uint8_t* data, size_t size) {
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) Invalid("bad signature");
  Decoder d;
  // Must happen before the chunks are read, because a tRNS chunk overwrites only its first length
  // entries.
  std::fill(std::begin(d.paletteAlpha), std::end(d.paletteAlpha), uint8_t{255});
  bool haveHeader = false, havePalette = false, ended = false;
  int idatState = 0;  // 0 none yet, 1 in the run of IDAT chunks, 2 after it
  std::vector<std::pair<const uint8_t*, size_t>> idat;
  uint64_t idatBytes = 0;
  size_t pos = sizeof kSignature;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, which makes 12 bytes
  // plus the length.
  while (!ended) {
    // Reaching exactly the end of the data without an IEND chunk is its own error; a partial chunk
    // is "truncated chunk".
    if (pos == size) Invalid("missing IEND");
    if (size - pos < 12) Invalid("truncated chunk");
    uint32_t length = GetBE32(data + pos);
    const uint8_t* type = data + pos + 4;
    // size - pos - 12 cannot wrap, because the check above guarantees at least 12 bytes remain.
    if (length > 0x7FFFFFFFu || length > size - pos - 12) Invalid("truncated chunk");
    for (int i = 0; i < 4; ++i) {
      if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) Invalid("bad chunk type");
    }
    std::string name(reinterpret_cast<const char*>(type), 4);
    // The CRC covers the type and the data but not the length field.
    uint32_t crc = static_cast<uint32_t>(crc32(0, type, length + 4));
    if (crc != GetBE32(data + pos + 8 + length)) Invalid("CRC error in " + name + " chunk");
    const uint8_t* body = data + pos + 8;
    pos += 12 + static_cast<size_t>(length);

    if (!haveHeader && name != "IHDR") Invalid("bad IHDR");
    // Any other chunk closes the run of IDAT chunks, so a later IDAT is refused.
    if (idatState == 1 && name != "IDAT") idatState = 2;
    if (name == "IHDR") {
      if (haveHeader || length != 13) Invalid("bad IHDR");
      haveHeader = true;
      uint32_t w = GetBE32(body), h = GetBE32(body + 4);
      d.depth = body[8];
      d.type = body[9];
      // Compression and filter methods must both be 0, and the interlace method 0 or 1.
      if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu || !ValidDepth(d.type, d.depth) || body[10] != 0 ||
          body[11] != 0 || body[12] > 1)
        Invalid("bad IHDR");
      d.width = static_cast<int32_t>(w);
      d.height = static_cast<int32_t>(h);
      d.interlaced = body[12] == 1;
    } else if (name == "PLTE") {
      // PLTE is refused for gray types, after IDAT, when it is a duplicate, when it is not whole
      // entries, or when it has more entries than the palette depth can index. For RGB types it is
      // accepted but never used.
      uint32_t entries = length / 3;
      if (havePalette || idatState != 0 || d.type == kPngGray || d.type == kPngGrayAlpha || length % 3 != 0 ||
          entries == 0 || entries > 256 || (d.type == kPngPalette && entries > (1u << d.depth)))
        Invalid("bad PLTE");
      havePalette = true;
      d.paletteCount = static_cast<int>(entries);
      // length is at most 768 here, the size of palette.
      std::memcpy(d.palette, body, length);
    } else if (name == "tRNS") {
      // An out-of-place tRNS is skipped before its contents are checked.
      if (idatState != 0 || d.haveTrns) continue;  // out of place: ignored, as an ancillary chunk
      if (d.type == kPngPalette) {
        // Fewer entries than the palette is allowed; the remaining entries keep 255.
        if (!havePalette || length > static_cast<uint32_t>(d.paletteCount)) Invalid("bad tRNS");
        std::memcpy(d.paletteAlpha, body, length);
        d.haveTrns = true;
      } else if (d.type == kPngGray) {
        if (length != 2) Invalid("bad tRNS");
        d.trnsGray = GetBE16(body);
        d.haveTrns = true;
      } else if (d.type == kPngRgb) {
        if (length != 6) Invalid("bad tRNS");
        d.trnsR = GetBE16(body), d.trnsG = GetBE16(body + 2), d.trnsB = GetBE16(body + 4);
        d.haveTrns = true;
      }
      // Types with an alpha channel ignore tRNS.
    } else if (name == "IDAT") {
      if (idatState == 2) Invalid("IDAT chunks are not consecutive");
      idatState = 1;
      // Empty IDAT chunks are accepted but give zlib no span to read.
      if (length > 0) idat.emplace_back(body, length);
      idatBytes += length;
    } else if (name == "IEND") {
      ended = true;
    } else if (type[0] >= 'A' && type[0] <= 'Z') {
      Invalid("unknown critical chunk " + name);
    }
  }
  if (idatState == 0) Invalid("missing IDAT");
  // Only the palette type needs PLTE.
  if (d.type == kPngPalette && !havePalette) Invalid("missing PLTE");

  // Sizes in 64 bits, before anything is allocated for the rows: they must fit a 32-bit DIB, the
  // compressed data must be able to hold the raw rows, and the rows handed out must be bounded by
  // that data.
  constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
  // width and height are each below 2^31, so width * 4 * height stays below 2^64 and cannot wrap.
  uint64_t width = static_cast<uint64_t>(d.width), height = static_cast<uint64_t>(d.height);
  // 3 bytes a pixel rounded up to a multiple of 4: a width of 5 gives 15, so a stride of 16.
  uint64_t stride = (width * 3 + 3) & ~uint64_t{3};
  if (width * 4 * height > kMax || stride * height > kMax) Invalid("image is too large");
  uint64_t bitsPerPixel = static_cast<uint64_t>(Channels(d.type)) * d.depth;
  // The byte distance the filters look back; depths below 8 bits use 1. Gray at 2 bits gives 2 / 8
  // = 0, so 1.
  size_t bpp = std::max<size_t>(1, static_cast<size_t>(bitsPerPixel / 8));
  const Pass* passes = d.interlaced ? kAdam7 : &kWhole;
  int passCount = d.interlaced ? 7 : 1;
  uint64_t rawBytes = 0, maxRowBytes = 0;
  // Each row of a pass is its packed pixels plus one filter byte.
  for (int p = 0; p < passCount; ++p) {
    uint64_t pw = static_cast<uint64_t>(PassSize(d.width, passes[p].x0, passes[p].dx));
    uint64_t ph = static_cast<uint64_t>(PassSize(d.height, passes[p].y0, passes[p].dy));
    // Small interlaced images have empty passes, which contribute no rows and no filter bytes.
    if (pw == 0 || ph == 0) continue;
    // Rows are rounded up to whole bytes: 10 pixels at 2 bits are 20 bits, so 3 bytes.
    uint64_t rowBytes = (pw * bitsPerPixel + 7) / 8;
    maxRowBytes = std::max(maxRowBytes, rowBytes);
    rawBytes += ph * (rowBytes + 1);
  }
  // One ratio's worth of slack is added, so that very small compressed data is not refused.
  if (rawBytes > idatBytes * kDeflateMaxRatio + kDeflateMaxRatio) Invalid("image data is truncated");
  const bool transparency = d.type == kPngGrayAlpha || d.type == kPngRgbAlpha || d.haveTrns;
  const uint64_t outputBytes = stride * height + (transparency ? width * height : 0);
  // Refused only when both limits are exceeded.
  if (outputBytes > kFreeRowBytes && outputBytes > kMaxRowExpansion * idatBytes)
    Invalid("image is too large for its data");

  // The sizes fit in size_t because the check against kMax has passed.
  std::unique_ptr<uint8_t[]> bgr(new uint8_t[stride * height]);
  std::unique_ptr<uint8_t[]> alpha;
  if (transparency) alpha.reset(new uint8_t[width * height]);
  d.bgr = bgr.get();
  d.alpha = alpha.get();
  d.stride = static_cast<int32_t>(stride);
  // ConvertRow writes only the pixel bytes, so each row's padding up to the stride is zeroed here.
  for (uint64_t y = 0; y < height; ++y) std::memset(bgr.get() + y * stride + width * 3, 0, stride - width * 3);

  IdatInflater inflater(idat);
  // Two rows, each with its filter byte, sized for the widest pass; cur and prev take turns.
  std::vector<uint8_t> rows(2 * (static_cast<size_t>(maxRowBytes) + 1));
  for (int p = 0; p < passCount; ++p) {
    const Pass& pass = passes[p];
    int32_t pw = PassSize(d.width, pass.x0, pass.dx), ph = PassSize(d.height, pass.y0, pass.dy);
    if (pw == 0 || ph == 0) continue;
    size_t rowBytes = static_cast<size_t>((static_cast<uint64_t>(pw) * bitsPerPixel + 7) / 8);
    uint8_t* cur = rows.data();
    uint8_t* prev = rows.data() + rowBytes + 1;
    // The first row of each pass is unfiltered against a row of zeros, whatever an earlier pass
    // left in the buffer.
    std::memset(prev, 0, rowBytes + 1);
    for (int32_t r = 0; r < ph; ++r) {
      // Reads the filter byte and the packed row together.
      inflater.Read(cur, rowBytes + 1);
      Unfilter(cur[0], cur + 1, prev + 1, rowBytes, bpp);
      // Row r of the pass lands at image row y0 + r * dy.
      d.ConvertRow(cur + 1, pw, pass.y0 + r * pass.dy, pass.x0, pass.dx);
      std::swap(cur, prev);
    }
  }

  // The decode has succeeded, so the new image now replaces the old one.
  width_ = d.width;
  height_ = d.height;
  stride_ = d.stride;
  bitDepth_ = d.depth;
  colorType_ = d.type;
  interlaced_ = d.interlaced;
  bgr_ = std::move(bgr);
  alpha_ = std::move(alpha);
}

void TPngImage::LoadFromStream(TStream& stream) {
  Loading([&] {
    // Reads from the stream's current position to its end and decodes that as one PNG.
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.Remaining()));
    stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    Load(bytes.data(), bytes.size());
  });
}

void TPngImage::LoadFromFile(const std::string& fileName) {
  Loading([&] {
    std::vector<uint8_t> bytes = ReadWholeFile(fileName);
    Load(bytes.data(), bytes.size());
  });
}
