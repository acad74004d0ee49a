// Kinds, button sets and answers of the modal message dialogs.
#pragma once

#include <cstdint>

enum class TMsgDlgType { Error, Confirmation, Information };
enum class TMsgDlgButtons { Ok, OkCancel, YesNo, YesNoCancel };

// Answers; the values are those of the system's dialog command ids (IDOK, IDCANCEL, IDYES, IDNO).
constexpr int32_t mrNone = 0;
constexpr int32_t mrOk = 1;
constexpr int32_t mrCancel = 2;
constexpr int32_t mrYes = 6;
constexpr int32_t mrNo = 7;

// The answer of a dialog that is dismissed without a choice (Esc, the close box, or a quit
// message arriving while it is open): Cancel when the set has it, else No, else OK.
constexpr int32_t EscapeResult(TMsgDlgButtons buttons) {
  switch (buttons) {
    case TMsgDlgButtons::OkCancel:
    case TMsgDlgButtons::YesNoCancel:
      return mrCancel;
    case TMsgDlgButtons::YesNo:
      return mrNo;
    case TMsgDlgButtons::Ok:
      break;
  }
  return mrOk;
}
