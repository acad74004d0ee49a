// TGraphic, TSharedImage and TPicture: graphics, their shared images and the registry of graphic
// classes by file extension and clipboard format.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/Persistent.h"

class TCanvas;
class TStream;

// A reference-counted image that graphics share; the last Release frees it.
class TSharedImage {
public:
  virtual ~TSharedImage() = default;
  void Reference() { ++refCount_; }
  // Count minus 1; at 0 FreeHandle runs and the object is deleted.
  void Release();
  int32_t RefCount() const { return refCount_; }

protected:
  virtual void FreeHandle() {}

private:
  int32_t refCount_ = 0;
};

class TGraphic : public TPersistent {
public:
  ~TGraphic() override = default;
  const char* ClassName() const override { return "TGraphic"; }

  virtual void Draw(TCanvas& canvas, const RECT& rect) = 0;
  virtual bool GetEmpty() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual int32_t GetWidth() const = 0;
  virtual HPALETTE GetPalette() { return nullptr; }
  virtual void SetHeight(int32_t value) = 0;
  virtual void SetPalette(HPALETTE) {}
  virtual void SetWidth(int32_t value) = 0;

  virtual void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  virtual void LoadFromClipboardFormat(uint16_t format, HANDLE data, HPALETTE palette) = 0;
  virtual void SaveToClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) = 0;

  // The raw-data property "Data", read with ReadData and written with WriteData.
  void DefineProperties(TFiler& filer) override;

  bool Modified = false;
  bool PaletteModified = false;
  TNotifyEvent OnChange;

protected:
  // Sets Modified and raises OnChange.
  virtual void Changed(TPersistent* sender);
  virtual void ReadData(TStream& stream) { LoadFromStream(stream); }
  virtual void WriteData(TStream& stream) { SaveToStream(stream); }
};

// A graphic class, as the registry knows it: the function that makes a new object of it.
using TGraphicClass = std::unique_ptr<TGraphic> (*)();

// Holds one graphic of any registered class; loads files and clipboard data by their registered class.
class TPicture : public TPersistent {
public:
  const char* ClassName() const override { return "TPicture"; }
  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }

  // Makes an object of the class registered for the file's extension and lets it load the file.
  // Raises EInvalidGraphic "Unknown picture file extension (.<ext>)" when no class is registered.
  void LoadFromFile(const std::string& fileName);
  // Raises EInvalidGraphic "Unsupported clipboard format" when no class is registered for it.
  void LoadFromClipboardFormat(uint16_t format, HANDLE data, HPALETTE palette);

  // Extensions without the dot, compared without regard to ASCII case.
  static void RegisterFileFormat(const std::string& extension, const std::string& description, TGraphicClass cls);
  static void RegisterClipboardFormat(uint16_t format, TGraphicClass cls);
  // Removes every file format and clipboard format of the class.
  static void UnregisterGraphicClass(TGraphicClass cls);
  // The class registered for an extension (without the dot) or a clipboard format; null when none.
  static TGraphicClass FileFormatClass(const std::string& extension);
  static std::string FileFormatDescription(const std::string& extension);
  static TGraphicClass ClipboardFormatClass(uint16_t format);
  static bool SupportsClipboardFormat(uint16_t format) { return ClipboardFormatClass(format) != nullptr; }

private:
  std::unique_ptr<TGraphic> graphic_;
};
