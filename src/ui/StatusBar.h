// TStatusBar: the status bar at the bottom of a form, with fixed-width text panels.
#pragma once

#include <string>
#include <vector>

#include "ui/Control.h"

enum class TPanelAlignment { Left, Center };

struct TStatusPanel {
  int Width = 50;
  TPanelAlignment Alignment = TPanelAlignment::Left;
  std::string Text;
};

class TStatusBar : public TControl {
public:
  void Create(TForm& parent, int height);
  // The panels sit side by side from the left; the last one reaches the right edge.
  void SetPanels(const std::vector<TStatusPanel>& panels);
  void SetPanelText(int index, const std::string& text);
  std::string PanelText(int index) const;
  int PanelCount() const { return static_cast<int>(panels_.size()); }

protected:
  void ParentResized(int clientWidth, int clientHeight) override;

private:
  void ApplyParts();
  void ApplyText(int index);

  std::vector<TStatusPanel> panels_;
  int height_ = 20;
};
