// Fakes of the main window's services, and the harness around the logic.
#include "Fakes.h"

// Each call is recorded before it is answered. Answers are used first in, first out. With none
// left, the result is what EscapeResult gives for the buttons.
int32_t TFakeDialogs::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  calls.push_back({text, type, buttons});
  if (whileOpen) {
    // The nested loop runs once per dialog; what it does may open the next dialog.
    std::function<void()> run = std::move(whileOpen);
    whileOpen = nullptr;
    run();
  }
  if (answers.empty()) return EscapeResult(buttons);
  int32_t answer = answers.front();
  answers.pop_front();
  return answer;
}

bool TFakeFiles::RemoveFile(const std::string& path) {
  // The removal is logged even when the file does not exist; only then does the call return false.
  if (log) log->push_back("delete " + path);
  return files.erase(path) != 0;
}

bool TFakeFiles::RenameFile(const std::string& from, const std::string& to) {
  if (log) log->push_back("move " + from + " to " + to);
  auto it = files.find(from);
  // A rename fails when the source is missing or the target already exists, so it never overwrites
  // a file. The attempt is logged either way.
  if (it == files.end() || files.count(to)) return false;
  files[to] = it->second;
  files.erase(from);
  return true;
}

bool TFakeFiles::ReadReplyLine(const std::string& path, std::string& line) {
  auto it = files.find(path);
  if (it == files.end() || unreadable.count(path) || it->second.empty()) return false;
  // find_first_of returns npos when there is no line break, and substr then takes the whole
  // content.
  line = it->second.substr(0, it->second.find_first_of("\r\n"));
  return true;
}

THarness::THarness() {
  // Every fake writes to the same log, so a test can check the order of calls across services.
  files.log = &log;
  shell.log = &log;
  window.log = &log;
  engines.log = &log;
  links.log = &log;
}

void THarness::Create() {
  // The fake window implements all five window interfaces, so it fills each of those slots.
  TMainWindowServices services{engines, links, clock, dialogs, files, clipboard, shell, settings,
                               window, window, window, window, window};
  logic = std::make_unique<TDownloadController>(services, kProgram);
  logic->Create();
}

void THarness::Pump() {
  // Each message is popped before it is handled, so messages posted while handling are added to
  // the end and handled in the same pump.
  while (!window.posted.empty()) {
    TFakeWindow::Posted message = window.posted.front();
    window.posted.pop_front();
    logic->HandlePrivateMessage(message.message, message.wParam, message.lParam);
  }
}

std::string InfoFor(const std::string& name, int32_t sizeKB) {
  // Builds Info with the fixed folders "Folder" and "Sub", and the size in kilobytes as the fifth
  // field.
  return "Folder|Sub|" + name + "|0|" + std::to_string(sizeKB) + "|0";
}

std::string DestinationFor(const std::string& name) { return "C:\\Downloads\\" + name + ".bin"; }

void THarness::Request(const std::string& name, int32_t sizeKB, uint32_t flags, const std::string& subPath) {
  TDownloadRequest request;
  request.Client = 7;
  request.Flags = flags;
  request.URL = "http://127.0.0.1/" + name;
  request.Destination = DestinationFor(name);
  request.Info = InfoFor(name, sizeKB);
  request.SubPath = subPath;
  // links.requests is set only once the logic has asked the factory for a link, so Create must
  // have run first.
  links.requests->ClientRequest(request);
}

std::vector<std::string> THarness::QueueText() const {
  std::vector<std::string> text;
  const TDownloadQueue& queue = logic->Queue();
  for (int32_t i = 0; i < queue.Count(); ++i)
    text.push_back(queue.At(i).GetDisplayName() + ":" + std::to_string(queue.At(i).Status));
  return text;
}

bool THarness::RowsMatchQueue() const {
  const TDownloadQueue& queue = logic->Queue();
  if (static_cast<int32_t>(window.rows.size()) != queue.Count()) return false;
  for (int32_t i = 0; i < queue.Count(); ++i) {
    const TDownload& item = queue.At(i);
    // A row must match its entry in name, size text and status text, and must also point at that
    // very queue entry.
    TListRow expected{item.GetDisplayName(), item.GetSizeText(), item.GetStatusText(), &item};
    if (!(window.rows[i] == expected)) return false;
  }
  return true;
}
