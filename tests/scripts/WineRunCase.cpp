// A test program that ends as its argument says, for the table of the Wine test runner:
// "pass", "fail-printing", "fail-silent" or "crash" (a write through a null pointer).
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "";
  if (std::strcmp(how, "pass") == 0) {
    std::printf("[  PASSED  ] 1 test.\n");
    return 0;
  }
  if (std::strcmp(how, "fail-printing") == 0) {
    std::printf("[  FAILED  ] Case.Fails\n");
    return 1;
  }
  if (std::strcmp(how, "fail-silent") == 0) return 3;
  if (std::strcmp(how, "crash") == 0) {
    std::printf("about to crash\n");
    std::fflush(stdout);
    // Through a pointer the compiler cannot see is null.
    volatile int* volatile target = nullptr;
    *target = 1;
    return 0;
  }
  std::fprintf(stderr, "usage: wine_run_case pass|fail-printing|fail-silent|crash\n");
  return 2;
}
