// A stand-in for the manager in the installer tests. Started without arguments it writes
// "started.txt" beside itself: the last 16 bytes of its own file (the version mark the test
// package appends) and its working folder. "-hold <event name> [<ms>]" makes it the running
// manager: it waits until the test sets that event (at most ms, 60000 when left out) and ends.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string OwnFile() {
  char name[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
  return std::string(name, n);
}

std::string TailOf(const std::string& file, DWORD size) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return "?";
  std::string tail(size, '\0');
  LARGE_INTEGER at;
  at.QuadPart = -static_cast<LONGLONG>(size);
  DWORD got = 0;
  if (!SetFilePointerEx(h, at, nullptr, FILE_END) || !ReadFile(h, tail.data(), size, &got, nullptr)) got = 0;
  CloseHandle(h);
  tail.resize(got);
  return tail;
}

bool WriteWhole(const std::string& file, const std::string& text) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(h);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "-hold") {
    const DWORD holdMs = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 60000;
    HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
    if (!quit) return 2;
    DWORD rc = WaitForSingleObject(quit, holdMs);
    CloseHandle(quit);
    return rc == WAIT_OBJECT_0 ? 0 : 3;
  }
  const std::string self = OwnFile();
  const std::string folder = self.substr(0, self.find_last_of('\\') + 1);
  char current[MAX_PATH * 2] = {};
  GetCurrentDirectoryA(sizeof current, current);
  // Written under another name first, so the test never reads a half-written marker.
  const std::string text = TailOf(self, 16) + "\r\n" + current + "\r\n";
  if (!WriteWhole(folder + "started.tmp", text)) return 1;
  return MoveFileExA((folder + "started.tmp").c_str(), (folder + "started.txt").c_str(), MOVEFILE_REPLACE_EXISTING)
             ? 0
             : 1;
}
