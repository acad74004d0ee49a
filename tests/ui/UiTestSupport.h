// Shared helpers of the window-layer tests: one application object, message pumping, and
// actions that run while a modal loop is open.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui/Application.h"

class TForm;
class TTimer;

// The tests' application object, initialised once.
TApplication& TestApp();

// Handles messages for about the given time.
void PumpFor(DWORD milliseconds);

// Runs the application's own loop (ProcessMessages) while busy() holds, for at most limitMs.
void PumpWhile(TApplication& app, const std::function<bool()>& busy, DWORD limitMs = 15000);

// Creates the timer on the form (id 1) with the interval and the action, and starts it.
void StartTimer(TTimer& timer, TForm& form, UINT interval, std::function<void()> onTimer);

// Runs action once from the thread's message loop, after delayMs, whichever loop (an outer one or
// a modal one) is running then.
void RunSoon(std::function<void()> action, UINT delayMs = 20);

// The first visible top-level window of this thread with the class and the caption (either may
// be nullptr for any), or nullptr. Windows of other test programs on the same display never count.
HWND FindThreadWindow(const char* className, const char* caption);

// Runs action with that window from the thread's message loop (an outer one or a modal one) as
// soon as it is there, looking every 10 ms. When it does not come within limitMs, the test fails
// saying so and a quit message ends the loop that waits for it; the next call takes that quit
// message away again. One such wait at a time.
void RunWhenWindowAppears(const char* className, const char* caption, std::function<void(HWND)> action,
                          DWORD limitMs = 20000);

// Removes a pending quit message, returning whether there was one and its exit code.
bool TakeQuitMessage(int* exitCode);
