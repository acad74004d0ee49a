// TStatusBar: msctls_statusbar32 with panels.
#include "ui/StatusBar.h"

#include <commctrl.h>

void TStatusBar::Create(TForm& parent, int height) {
  height_ = height;
  // Zero bounds are passed because the bar sizes itself and places itself along its parent's
  // bottom edge.
  CreateChild(parent, STATUSCLASSNAMEA, "", WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, 0);
  if (!Handle()) return;
  // The minimum height counts without the control's borders: take them off once measured.
  SendMessageA(Handle(), SB_SETMINHEIGHT, static_cast<WPARAM>(height), 0);
  SendMessageA(Handle(), WM_SIZE, 0, 0);
  // Example: asking for 20 gives a bar 24 high, so the excess is 4, the minimum becomes 16 and the
  // bar ends up 20. The excess < height check keeps the minimum positive.
  int excess = Height() - height;
  if (excess > 0 && excess < height) {
    SendMessageA(Handle(), SB_SETMINHEIGHT, static_cast<WPARAM>(height - excess), 0);
    SendMessageA(Handle(), WM_SIZE, 0, 0);
  }
}

void TStatusBar::SetPanels(const std::vector<TStatusPanel>& panels) {
  panels_ = panels;
  // The parts are set first, so each panel index exists before its text is sent.
  ApplyParts();
  for (int i = 0; i < PanelCount(); ++i) ApplyText(i);
}

void TStatusBar::SetPanelText(int index, const std::string& text) {
  // An out-of-range index is ignored here, and PanelText gives an empty string for the same case.
  if (index < 0 || index >= PanelCount()) return;
  panels_[index].Text = text;
  ApplyText(index);
}

std::string TStatusBar::PanelText(int index) const {
  if (index < 0 || index >= PanelCount()) return {};
  return panels_[index].Text;
}

void TStatusBar::ParentResized(int, int) {
  // The control places itself along the bottom edge of its parent.
  if (!Handle()) return;
  SendMessageA(Handle(), WM_SIZE, 0, 0);
  // The parts are sent again after each resize, with the bar's new size.
  ApplyParts();
}

void TStatusBar::ApplyParts() {
  // With no handle or no panels, nothing is sent.
  if (!Handle() || panels_.empty()) return;
  // Edges are cumulative right positions: widths 100, 150 and 80 give 100 and 250, then -1. The
  // last panel's own width is not used.
  std::vector<int> edges;
  int right = 0;
  for (const TStatusPanel& panel : panels_) {
    right += panel.Width;
    edges.push_back(right);
  }
  edges.back() = -1;
  SendMessageA(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

void TStatusBar::ApplyText(int index) {
  // No index check here: both callers pass indices already within the panel count.
  if (!Handle()) return;
  // A leading tab centres a panel's text.
  std::string text = panels_[index].Alignment == TPanelAlignment::Center ? "\t" + panels_[index].Text
                                                                          : panels_[index].Text;
  SendMessageA(Handle(), SB_SETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
}
