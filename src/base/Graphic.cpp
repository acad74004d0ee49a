// TGraphic, TSharedImage and TPicture with its registry of graphic classes.
#include "base/Graphic.h"

#include <algorithm>
#include <vector>

#include "base/GraphicErrors.h"
#include "base/Streams.h"

void TSharedImage::Release() {
  // The count starts at 0, so an image without a Reference is freed by its first Release (0 minus
  // 1 is below 1). The object must not be touched after this.
  if (--refCount_ <= 0) {
    FreeHandle();
    delete this;
  }
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, TFileMode::fmOpenRead);
  // The class of the object decides how the file is read; the extension plays no part here.
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  TFileStream stream(fileName, TFileMode::fmCreate);
  SaveToStream(stream);
}

void TGraphic::DefineProperties(TFiler& filer) {
  filer.DefineBinaryProperty(
      "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, !GetEmpty());
}

void TGraphic::Changed(TPersistent*) {
  // Modified is set before OnChange runs, so the handler already sees it.
  Modified = true;
  if (OnChange) OnChange(this);
}

namespace {

struct FileFormat {
  std::string extension;  // upper case, without the dot
  std::string description;
  TGraphicClass cls;
};

struct ClipboardFormat {
  uint16_t format;
  TGraphicClass cls;
};

// The registries live from their first use to the end of the process; function-local so that
// nothing runs before main.
std::vector<FileFormat>& FileFormats() {
  static std::vector<FileFormat> formats;
  return formats;
}

std::vector<ClipboardFormat>& ClipboardFormats() {
  static std::vector<ClipboardFormat> formats;
  return formats;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    // Only ASCII letters change, which gives the case-insensitive comparison of extensions.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The extension after the last dot that follows the last path separator; empty when none.
std::string ExtensionOf(const std::string& fileName) {
  size_t dot = fileName.find_last_of('.');
  size_t sep = fileName.find_last_of("\\/:");
  // Examples: "photo.PNG" gives "PNG"; "C:\pics.v2\photo" gives "" because the last dot lies
  // before the last separator; "a." gives an empty extension. The colon counts as a separator for
  // drive letters.
  if (dot == std::string::npos || (sep != std::string::npos && sep > dot)) return "";
  return fileName.substr(dot + 1);
}

const FileFormat* FindFileFormat(const std::string& extension) {
  std::string key = Upper(extension);
  // The latest registration of an extension wins.
  auto& formats = FileFormats();
  for (auto it = formats.rbegin(); it != formats.rend(); ++it) {
    if (it->extension == key) return &*it;
  }
  return nullptr;
}

}  // namespace

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description, TGraphicClass cls) {
  // Registrations are appended and never replaced: a duplicate stays in the list, and the reverse
  // search makes the latest one win.
  FileFormats().push_back({Upper(extension), description, cls});
}

void TPicture::RegisterClipboardFormat(uint16_t format, TGraphicClass cls) {
  ClipboardFormats().push_back({format, cls});
}

void TPicture::UnregisterGraphicClass(TGraphicClass cls) {
  // Every entry of the class goes, so an earlier registration of the same extension or format by
  // another class shows again.
  std::erase_if(FileFormats(), [cls](const FileFormat& f) { return f.cls == cls; });
  std::erase_if(ClipboardFormats(), [cls](const ClipboardFormat& f) { return f.cls == cls; });
}

TGraphicClass TPicture::FileFormatClass(const std::string& extension) {
  const FileFormat* format = FindFileFormat(extension);
  return format ? format->cls : nullptr;
}

std::string TPicture::FileFormatDescription(const std::string& extension) {
  const FileFormat* format = FindFileFormat(extension);
  return format ? format->description : std::string();
}

TGraphicClass TPicture::ClipboardFormatClass(uint16_t format) {
  auto& formats = ClipboardFormats();
  // Searched from the end, as for file formats: the latest registration of a format wins.
  for (auto it = formats.rbegin(); it != formats.rend(); ++it) {
    if (it->format == format) return it->cls;
  }
  return nullptr;
}

void TPicture::LoadFromFile(const std::string& fileName) {
  std::string extension = ExtensionOf(fileName);
  TGraphicClass cls = FileFormatClass(extension);
  // Only the extension is looked up, not the file's content; a name without an extension gives the
  // message "(.)".
  if (!cls) throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
  std::unique_ptr<TGraphic> graphic = cls();
  graphic->LoadFromFile(fileName);
  // The new graphic replaces the held one only after loading succeeded; when loading throws, the
  // picture keeps its old graphic and the new object is freed.
  graphic_ = std::move(graphic);
}

void TPicture::LoadFromClipboardFormat(uint16_t format, HANDLE data, HPALETTE palette) {
  TGraphicClass cls = ClipboardFormatClass(format);
  if (!cls) throw EInvalidGraphic("Unsupported clipboard format");
  std::unique_ptr<TGraphic> graphic = cls();
  graphic->LoadFromClipboardFormat(format, data, palette);
  // As with files, the held graphic changes only after the data loaded without an exception.
  graphic_ = std::move(graphic);
}
