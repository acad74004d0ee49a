// The 32-bit test program's OutputDebugStringA writes to stderr instead of raising the debug-output
// exception. Under qemu's emulation, 32-bit Wine ends the process inside that exception's path
// ("wine client error ... stack smashing detected"), and gtest reports every failure and skip
// there too, so one failure would hide every result after it. Defining the import slot here
// makes every caller in the program, gtest and the code under test alike, call this function.
#include <windows.h>

#include <cstdio>

namespace {

void WINAPI DebugOutputToStderr(LPCSTR text) {
  if (text != nullptr) std::fputs(text, stderr);
}

}  // namespace

extern "C" {
__attribute__((used)) void(WINAPI* DebugOutputImport)(LPCSTR) asm("__imp__OutputDebugStringA@4") =
    DebugOutputToStderr;
}
