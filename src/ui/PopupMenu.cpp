// TPopupMenu: builds the system menu from the items and tracks it.
#include "ui/PopupMenu.h"

// Items are never removed, so the returned reference stays valid for the menu's lifetime.
TMenuItem& TPopupMenu::Add(const std::string& caption, std::function<void(TMenuItem&)> onClick) {
  items_.push_back(TMenuItem{});
  items_.back().Caption = caption;
  items_.back().OnClick = std::move(onClick);
  return items_.back();
}

// Command ids are index + 1, so that 0 can mean no choice. Hidden items are skipped but keep their
// numbers: the third item is id 3 whether or not the items before it show.
UniqueMenu TPopupMenu::Build() const {
  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return menu;
  for (size_t i = 0; i < items_.size(); ++i) {
    const TMenuItem& item = items_[i];
    if (!item.Visible) continue;
    // A separator gets no id and cannot be chosen.
    if (item.Caption == "-") {
      AppendMenuA(menu.Get(), MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (item.Checked ? MF_CHECKED : MF_UNCHECKED) | (item.Enabled ? MF_ENABLED : MF_GRAYED);
    AppendMenuA(menu.Get(), flags, i + 1, item.Caption.c_str());
  }
  return menu;
}

void TPopupMenu::Popup(HWND owner, int x, int y) {
  UniqueMenu menu = Build();
  if (!menu) return;
  UINT flags = TPM_LEFTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY |
               (Alignment == TPopupAlignment::Center ? TPM_CENTERALIGN : TPM_LEFTALIGN);
  // With TPM_RETURNCMD the chosen id is returned, or 0 when the menu is dismissed; no WM_COMMAND
  // reaches the owner.
  UINT id = static_cast<UINT>(TrackPopupMenuEx(menu.Get(), flags, x, y, owner, nullptr));
  // The menu is destroyed before the item runs, so its handler can change the items or open the
  // menu again.
  menu.Reset();
  if (id != 0) Choose(id);
}

void TPopupMenu::Choose(UINT id) {
  // Choose is public, so it checks again what the built menu already enforces. Ids above the item
  // count are rejected.
  if (id == 0 || id > items_.size()) return;
  TMenuItem& item = items_[id - 1];
  if (!item.Enabled || !item.Visible) return;
  if (item.AutoCheck) item.Checked = !item.Checked;
  if (item.OnClick) item.OnClick(item);
}
