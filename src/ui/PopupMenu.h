// TPopupMenu: a popup menu described by its items and built afresh each time it opens.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "ui/Handles.h"

struct TMenuItem {
  std::string Caption;  // "-" makes a separator
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  bool AutoCheck = false;  // the item ticks or unticks itself before OnClick runs
  int32_t Tag = 0;
  std::function<void(TMenuItem& item)> OnClick;
};

enum class TPopupAlignment { Left, Center };

class TPopupMenu {
public:
  TMenuItem& Add(const std::string& caption, std::function<void(TMenuItem&)> onClick = {});
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem& Item(int index) { return items_.at(static_cast<size_t>(index)); }

  TPopupAlignment Alignment = TPopupAlignment::Left;

  // The menu as the system shows it: visible items only, command id = item index + 1.
  UniqueMenu Build() const;
  // Opens the menu at a screen point, tracking the left button, and runs the chosen item.
  void Popup(HWND owner, int x, int y);
  // Runs the item with the given command id as a choice of the user would.
  void Choose(UINT id);

private:
  std::deque<TMenuItem> items_;  // stable addresses for the references Add returns
};
