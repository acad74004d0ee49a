// Shared by the link's test host and test client: output lines, stdin commands, windows.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <vector>

// A command line read from stdin arrives as this message with a new std::string in LParam;
// the window owns it from then on. End of input arrives as the command "eof".
inline constexpr UINT kCommandMessage = WM_APP + 1;

// Writes one line to stdout at once.
void Out(const std::string& line);
// Writes "error <what>" for an exception caught in a window procedure or in main.
void OutError(const std::exception& e);
// Reads stdin lines on a thread of its own and posts each to Wnd.
void StartCommandReader(HWND Wnd);
// For kCommandMessage: runs the line it carries, frees it and returns true. False for any other.
bool RunCommandMessage(UINT Msg, LPARAM LParam, void (*RunCommand)(const std::string& line));
// Dispatches this thread's messages until WM_QUIT.
void RunMessageLoop();
std::vector<std::string> SplitWords(const std::string& line);
// A window handle written as its 32-bit decimal value.
HWND ParseWindow(const std::string& text);
std::string WindowText(HWND Wnd);
// Registers a window class once and creates a message-only (or top-level, hidden) window.
HWND MakeWindow(const char* className, WNDPROC proc, bool topLevel, void* self);
// The registered name of a link message id, or its number.
std::string MessageName(UINT Msg);
