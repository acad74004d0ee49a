// Benchmark: decoding throughput of large generated images by this program's decoders, beside
// libpng and stb_image on the same files in the same run. Prints megapixels per second (best of
// several runs) for each decoder that reads the format.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "base/Streams.h"
#include "graphics/DibLayout.h"
#include "graphics/DibReader.h"
#include "graphics/PngReader.h"
#include "graphics/TgaReader.h"

#ifdef VESK_BENCH_LIBPNG
#include <png.h>
#endif
#ifdef VESK_BENCH_STB
#include <stb_image.h>
#endif

namespace {

// A read-only stream over the file bytes, so that no decoder pays for a copy of its input.
class ByteView : public TCustomMemoryStream {
public:
  explicit ByteView(const Bytes& bytes) { SetPointer(const_cast<uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size())); }
};

bool DecodeVesk(const std::string& kind, const Bytes& file) {
  if (kind == "png") {
    TPngImage png;
    png.LoadFromMemory(file.data(), file.size());
    return png.Width() > 0;
  }
  if (kind == "bmp") {
    ByteView view(file);
    TDibPixels pixels;
    return DecodeBmpStream(view, pixels);
  }
  TTgaInfo info = ReadTgaInfo(file.data(), file.size());
  TDibLayout layout = LayoutDib(info.Width, info.Height, info.BitCount, info.PixelFormat);
  std::unique_ptr<uint8_t[]> bits(new uint8_t[static_cast<size_t>(layout.ImageSize)]);
  ReadTgaPixels(file.data(), file.size(), info, bits.get(), layout.RowBytes);
  return true;
}

#ifdef VESK_BENCH_LIBPNG
bool DecodeLibpng(const std::string& kind, const Bytes& file) {
  if (kind != "png") return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  // The same output as this program's reader: blue-green-red, with alpha when the file has it.
  image.format = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));
  bool ok = png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}
#endif

#ifdef VESK_BENCH_STB
bool DecodeStb(const std::string&, const Bytes& file) {
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
  if (!pixels) return false;
  stbi_image_free(pixels);
  return true;
}
#endif

// Best time of a few runs in seconds; negative when the decoder does not read the file.
double Time(const std::function<bool()>& decode, int runs) {
  double best = -1;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    bool ok = false;
    try {
      ok = decode();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "  decode failed: %s\n", e.what());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) return -1;
    if (best < 0 || seconds < best) best = seconds;
  }
  return best;
}

std::string Figure(double seconds, double megapixels) {
  if (seconds < 0) return "         n/a";
  char text[64];
  std::snprintf(text, sizeof text, "%7.1f Mpx/s", megapixels / seconds);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t side = argc > 1 ? std::atoi(argv[1]) : 4096;
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string folder = argc > 3 ? argv[3] : ".";
  struct Image {
    const char* name;
    const char* kind;
    const char* file;
    Bytes (*make)(int32_t, int32_t);
  } images[] = {
      {"RGBA PNG", "png", "bench_rgba.png", MakeRgbaPng},
      {"palette PNG", "png", "bench_palette.png", MakePalettePng},
      {"interlaced RGB PNG", "png", "bench_interlaced.png", MakeInterlacedPng},
      {"24-bit BMP", "bmp", "bench_24.bmp", MakeBmp24},
      {"RLE8 BMP", "bmp", "bench_rle8.bmp", MakeBmpRle8},
      {"32-bit TGA", "tga", "bench_32.tga", MakeTga32},
  };
  double megapixels = static_cast<double>(side) * side / 1e6;
  std::printf("%d x %d images, best of %d runs\n", side, side, runs);
  std::printf("%-20s %9s  %14s %14s %14s\n", "image", "file MiB", "vesk", "libpng", "stb_image");
  for (const Image& image : images) {
    // Written once and read back, so that every decoder reads the same file's bytes.
    std::string path = folder + "/" + image.file;
    {
      Bytes made = image.make(side, side);
      TFileStream out(path, TFileMode::fmCreate);
      out.WriteBuffer(made.data(), static_cast<int64_t>(made.size()));
    }
    Bytes file = ReadWholeFile(path);
    std::string kind = image.kind;
    double vesk = Time([&] { return DecodeVesk(kind, file); }, runs);
    double libpng = -1, stb = -1;
#ifdef VESK_BENCH_LIBPNG
    libpng = Time([&] { return DecodeLibpng(kind, file); }, runs);
#endif
#ifdef VESK_BENCH_STB
    stb = Time([&] { return DecodeStb(kind, file); }, runs);
#endif
    std::printf("%-20s %9.1f  %14s %14s %14s\n", image.name, static_cast<double>(file.size()) / (1 << 20),
                Figure(vesk, megapixels).c_str(), Figure(libpng, megapixels).c_str(), Figure(stb, megapixels).c_str());
    std::remove(path.c_str());
  }
  return 0;
}
