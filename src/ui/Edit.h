// TEdit: a one-line edit box that reports every change of its text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/Control.h"

class TEdit : public TControl {
public:
  // A sunken box that scrolls its text sideways; it takes no more text than the system allows
  // until SetMaxLength says otherwise.
  void Create(TForm& parent, int left, int top, int width, int height);

  std::string Text() const { return Caption(); }
  // Setting a different text reports a change, as typing does.
  void SetText(const std::string& text) { SetCaption(text); }
  // Characters the user can type; 0 lifts the limit.
  void SetMaxLength(int32_t length);
  int32_t MaxLength() const;

  std::function<void()> OnChange;

protected:
  void HandleCommand(WORD code) override;
};
