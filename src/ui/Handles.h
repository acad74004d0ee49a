// RAII owners of the window-layer handles: top-level windows, menus, GDI objects, window timers.
#pragma once

#include <windows.h>

#include "base/UniqueHandle.h"

struct WindowTraits {
  static HWND Invalid() { return nullptr; }
  static void Close(HWND h) {
    if (IsWindow(h)) DestroyWindow(h);
  }
};
// Owns a top-level window. Child windows are owned by their parent and destroyed with it.
using UniqueWindow = UniqueHandle<HWND, WindowTraits>;

struct MenuTraits {
  static HMENU Invalid() { return nullptr; }
  static void Close(HMENU h) { DestroyMenu(h); }
};
using UniqueMenu = UniqueHandle<HMENU, MenuTraits>;

struct FontTraits {
  static HFONT Invalid() { return nullptr; }
  static void Close(HFONT h) { DeleteObject(h); }
};
using UniqueFont = UniqueHandle<HFONT, FontTraits>;

struct IconTraits {
  static HICON Invalid() { return nullptr; }
  static void Close(HICON h) { DestroyIcon(h); }
};
using UniqueIcon = UniqueHandle<HICON, IconTraits>;
