// TProgressBar: the progress bar control driven by one TProgressModel.
#pragma once

#include "ui/Control.h"
#include "ui/ProgressModel.h"

class TProgressBar : public TControl {
public:
  void Create(TForm& parent, int left, int top, int width, int height);

  // The control clamps exactly as the model does; the position is read back from the model.
  void SetMax(int32_t max);
  void SetPosition(int32_t position);
  int32_t Max() const { return model_.Max(); }
  int32_t Position() const { return model_.Position(); }
  const TProgressModel& Model() const { return model_; }

private:
  void Apply();
  TProgressModel model_;
  // What the control was last sent.
  bool sent_ = false;
  int32_t sentMax_ = 0, sentPosition_ = 0;
};
