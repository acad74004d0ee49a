// The progress bar model: the range never goes below zero and the position stays within it.
#include "ui/ProgressModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// One call on the model: which setter to call and the value to pass.
struct Step {
  enum Kind { SetMax, SetPosition } kind;
  int32_t value;
};

// A named scenario: its steps run in order on a fresh model, then Max and Position must equal max
// and position.
struct Case {
  const char* name;
  std::vector<Step> steps;
  int32_t max;
  int32_t position;
};

// Order matters. In "lower max pulls the position down", SetPosition(80) keeps 80 under the
// default max of 100. SetMax(50) then leaves max 50 and pulls the position down to 50.
TEST(ProgressModel, ClampsLikeTheControl) {
  const std::vector<Case> cases = {
      {"defaults", {}, 100, 0},
      {"position within range", {{Step::SetMax, 2097152}, {Step::SetPosition, 1048576}}, 2097152, 1048576},
      {"position above max is max", {{Step::SetMax, 10}, {Step::SetPosition, 11}}, 10, 10},
      {"negative position is 0", {{Step::SetPosition, -5}}, 100, 0},
      {"lower max pulls the position down", {{Step::SetPosition, 80}, {Step::SetMax, 50}}, 50, 50},
      {"negative max becomes 0", {{Step::SetPosition, 80}, {Step::SetMax, -5120}}, 0, 0},
      {"zero max keeps position 0", {{Step::SetMax, 0}, {Step::SetPosition, 7}}, 0, 0},
      {"largest values", {{Step::SetMax, INT32_MAX}, {Step::SetPosition, INT32_MAX}}, INT32_MAX, INT32_MAX},
      {"smallest position", {{Step::SetPosition, INT32_MIN}}, 100, 0},
  };
  for (const Case& c : cases) {
    // A new model for each case, so no case sees another's steps; the "defaults" case checks its
    // starting max 100 and position 0.
    TProgressModel model;
    for (const Step& step : c.steps) {
      if (step.kind == Step::SetMax)
        model.SetMax(step.value);
      else
        model.SetPosition(step.value);
    }
    // The case's name is streamed into each failure message to tell the cases apart.
    EXPECT_EQ(model.Max(), c.max) << c.name;
    EXPECT_EQ(model.Position(), c.position) << c.name;
  }
}

}  // namespace
