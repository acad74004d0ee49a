// Owners of GDI objects, memory device contexts, global memory blocks and windows.
#pragma once

#include <windows.h>

#include "base/UniqueHandle.h"

struct GdiObjectTraits {
  static constexpr HGDIOBJ Invalid() { return nullptr; }
  static void Close(HGDIOBJ h) { DeleteObject(h); }
};
using UniqueGdiObject = UniqueHandle<HGDIOBJ, GdiObjectTraits>;

struct MemoryDCTraits {
  static constexpr HDC Invalid() { return nullptr; }
  static void Close(HDC h) { DeleteDC(h); }
};
using UniqueMemoryDC = UniqueHandle<HDC, MemoryDCTraits>;

struct GlobalMemoryTraits {
  static constexpr HGLOBAL Invalid() { return nullptr; }
  static void Close(HGLOBAL h) { GlobalFree(h); }
};
using UniqueGlobalMemory = UniqueHandle<HGLOBAL, GlobalMemoryTraits>;

struct WindowTraits {
  static constexpr HWND Invalid() { return nullptr; }
  static void Close(HWND h) { DestroyWindow(h); }
};
using UniqueWindow = UniqueHandle<HWND, WindowTraits>;

// A window DC from GetDC, given back with ReleaseDC(nullptr, dc): the screen's DC.
struct ScreenDCTraits {
  static constexpr HDC Invalid() { return nullptr; }
  static void Close(HDC h) { ReleaseDC(nullptr, h); }
};
using UniqueScreenDC = UniqueHandle<HDC, ScreenDCTraits>;
