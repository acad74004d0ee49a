// TLabel: a one-line static text that keeps its size and clips what does not fit.
#pragma once

#include "ui/Control.h"

class TLabel : public TControl {
public:
  void Create(TForm& parent, const std::string& caption, int left, int top, int width, int height);
};
