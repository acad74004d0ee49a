// MessageDlg: the modal message dialog with an icon, a text and one of the fixed button sets.
#pragma once

#include <windows.h>

#include <string>

#include "ui/Application.h"
#include "ui/DialogTypes.h"

// Shows the dialog centred on the screen and returns the answer (mrOk, mrCancel, mrYes, mrNo).
// Esc and the close box give EscapeResult(buttons); so does a quit message that arrives while
// the dialog is open, which is posted again for the outer message loop. The other windows of
// the thread take no input meanwhile, but their messages (timers, posted and sent messages)
// are still handled.
int32_t MessageDlg(TApplication& app, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                   HWND owner = nullptr);

// The caption of the dialog of each kind.
const char* MessageDlgCaption(TMsgDlgType type);
