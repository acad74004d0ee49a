// Shared by the link's test host and test client: output lines, stdin commands, windows.
#include "TestProgram.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "link/LinkMessages.h"
#include "link/LinkWindow.h"

void Out(const std::string& line) {
  // The static mutex keeps lines from different threads whole, and the flush hands each line to
  // the reading process at once.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void OutError(const std::exception& e) { Out(std::string("error ") + e.what()); }

void StartCommandReader(HWND Wnd) {
  // Raw ReadFile, not the C runtime: a thread blocked inside the runtime's stdin would hold its
  // lock while the program exits.
  std::thread([Wnd] {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    // ReadFile may split or join lines, so bytes collect in pending and only complete lines are
    // posted; the loop ends when a read fails or returns no bytes.
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      pending.append(buffer, got);
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        // A trailing carriage return is dropped so CRLF input yields the same commands.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each line is a new heap string; RunCommandMessage takes and frees it on the window's
        // thread.
        PostMessageA(Wnd, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string(line)));
      }
    }
    // End of input, or a failed read, posts the command eof.
    PostMessageA(Wnd, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string("eof")));
  }).detach();
}

bool RunCommandMessage(UINT Msg, LPARAM LParam, void (*RunCommand)(const std::string& line)) {
  if (Msg != kCommandMessage) return false;
  // The unique_ptr frees the line even when RunCommand throws.
  std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(LParam));
  RunCommand(*line);
  return true;
}

void RunMessageLoop() {
  MSG msg;
  // GetMessageA returns -1 on error as well as 0 for WM_QUIT; testing for greater than zero stops
  // on both.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

HWND ParseWindow(const std::string& text) {
  // The text is read as base 10 and cut to 32 bits; text that is not a number parses as 0.
  return WindowFromValue(static_cast<uint32_t>(std::strtoull(text.c_str(), nullptr, 10)));
}

std::string WindowText(HWND Wnd) {
  return std::to_string(WindowValue(Wnd));
}

HWND MakeWindow(const char* className, WNDPROC proc, bool topLevel, void* self) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  RegisterClassA(&wc);  // fails harmlessly when already registered
  // A top-level window gets no WS_VISIBLE, so it stays hidden; otherwise HWND_MESSAGE makes it
  // message-only. self becomes lpCreateParams for the window procedure.
  return CreateWindowExA(0, className, className, topLevel ? WS_OVERLAPPED : 0, 0, 0, 10, 10,
                         topLevel ? nullptr : HWND_MESSAGE, nullptr, wc.hInstance, self);
}

std::string MessageName(UINT Msg) {
  const std::pair<UINT, const char*> names[] = {
      {VeskD_CM_StartDownload, "start-download"}, {VeskD_CM_Connect, "cm-connect"},
      {VeskD_CM_Disconnect, "cm-disconnect"},     {VeskD_MC_Connected, "connected"},
      {VeskD_MC_Disconnect, "disconnect"},        {VeskD_MC_SetProxy, "proxy"},
      {VeskD_MC_DownloadFinished, "finished"},    {VeskD_MC_CloseForUpdate, "close-for-update"},
      {VeskD_UM_DataReleased, "released"},
  };
  for (const auto& [id, name] : names)
    if (id == Msg) return name;
  return std::to_string(Msg);
}
