// RAII owners of the window layer's handles beyond those of the base layer: menus, fonts, icons.
#pragma once

#include <windows.h>

#include "base/GdiHandles.h"  // UniqueWindow, UniqueGdiObject
#include "base/UniqueHandle.h"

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
