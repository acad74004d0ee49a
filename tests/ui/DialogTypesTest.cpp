// The answer of a dialog dismissed without a choice, for each button set.
#include "ui/DialogTypes.h"

#include <gtest/gtest.h>

TEST(DialogTypes, EscapeResultIsCancelElseNoElseOk) {
  EXPECT_EQ(EscapeResult(TMsgDlgButtons::Ok), mrOk);
  EXPECT_EQ(EscapeResult(TMsgDlgButtons::OkCancel), mrCancel);
  EXPECT_EQ(EscapeResult(TMsgDlgButtons::YesNo), mrNo);
  EXPECT_EQ(EscapeResult(TMsgDlgButtons::YesNoCancel), mrCancel);
}
