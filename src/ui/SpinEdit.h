// TSpinEdit: a number field with up and down arrows: an edit box and an up-down control bound
// to it, which counts within the field's limits and writes plain digits (no thousands separator,
// so that 65535 fits five characters).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/Control.h"

class TSpinEdit : public TControl {
public:
  // The whole field, arrows included, takes the given bounds. Limits 0..100, value 0.
  void Create(TForm& parent, int left, int top, int width, int height);

  void SetLimits(int32_t min, int32_t max);
  int32_t MinValue() const { return min_; }
  int32_t MaxValue() const { return max_; }
  void SetMaxLength(int32_t length);
  // The number the text holds, within the limits; the minimum when the text is no number.
  int32_t Value() const;
  // Shows the value, kept within the limits.
  void SetValue(int32_t value);
  std::string Text() const { return Caption(); }

  // The edit box is the control's handle; the arrows are a window of their own beside it.
  HWND UpDown() const { return upDown_; }
  // The bounds of the edit box and the arrows together.
  RECT OuterRect() const;

  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;

  std::function<void()> OnChange;

protected:
  void HandleCommand(WORD code) override;

private:
  HWND upDown_ = nullptr;  // destroyed with the form, as the edit box is
  int32_t min_ = 0;
  int32_t max_ = 100;
};
