// TDownloadController: queue, transfers, installs, ends, self-update, progress and the window's life.
#include "app/DownloadController.h"

#include <utility>

#include "engine/RequestUrl.h"
#include "engine/ServiceAccount.h"
#include "engine/ServiceFormats.h"
#include "util/AbcString.h"
#include "util/Paths.h"
#include "util/VersionFunc.h"

namespace {

constexpr char kAddCompleted[] = "Add completed";
constexpr char kAutoClose[] = "Auto close";
constexpr char kUpdatePackage[] = "downloader.veskinstaller";
constexpr char kRenamedSuffix[] = ".RENAMED";
constexpr char kInstallerProgram[] = "veskinstaller.exe";
constexpr uint32_t kInstallerDelay = 500;

std::string FolderOf(const std::string& file) {
  size_t slash = file.find_last_of('\\');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string NameOf(const std::string& file) {
  size_t slash = file.find_last_of('\\');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

}  // namespace

TDownloadController::TReentry::TReentry(TDownloadController& owner) : owner_(owner) { ++owner_.reentryDepth_; }

TDownloadController::TReentry::~TReentry() {
  if (--owner_.reentryDepth_ == 0 && owner_.closePending_) {
    owner_.closePending_ = false;
    owner_.services_.Window.PostClose();
  }
}

TDownloadController::TDownloadController(const TMainWindowServices& services, const std::string& programFile)
    : services_(services),
      programFile_(programFile),
      update_({services.Engines, services.Clock, services.Files, services.Window, services.Settings}, *this) {}

TDownloadController::~TDownloadController() = default;

int32_t TDownloadController::Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  TReentry reentry(*this);
  return services_.Dialogs.MessageDlg(text, type, buttons);
}

int32_t TDownloadController::AskUser(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  return Ask(text, type, buttons);
}

void TDownloadController::QueueUpdatePackage(const std::string& url, const std::string& destination,
                                             const std::string& info) {
  AddDownload(0, url, destination, info, "", "", dfSelfUpdate, true);
}

void TDownloadController::CheckForUpdates(bool silent) {
  if (destroying_) return;
  update_.Check(silent);
}

bool TDownloadController::DeferClose() {
  if (reentryDepth_ == 0) return false;
  closePending_ = true;
  return true;
}

void TDownloadController::Create() {
  services_.Controls.ShowCaption(kProgramTitle);
  services_.Progress.ShowTitle(kProgramTitle);

  appDir_ = FolderOf(programFile_);
  updateDir_ = appDir_ + updateDir_;
  services_.Files.CreateFolders(updateDir_);
  std::string leftover = updateDir_ + kUpdatePackage;
  if (services_.Files.FileExists(leftover)) services_.Files.RemoveFile(leftover);
  dllPath_ = appDir_ + dllPath_;
  // The library an earlier update moved aside is only garbage when the new one is in place;
  // without a library it is the only copy, so it goes back.
  std::string renamed = dllPath_ + kRenamedSuffix;
  if (services_.Files.FileExists(renamed)) {
    if (services_.Files.FileExists(dllPath_))
      services_.Files.RemoveFile(renamed);
    else
      services_.Files.RenameFile(renamed, dllPath_);
  }
  destroying_ = false;
  userCancel_ = false;
  urlDiagnosticMode_ = false;

  if (services_.Engines.Load(dllPath_)) engine_ = services_.Engines.CreateEngine(*this);
  if (!engine_) {
    Ask(kLoadFailedText, TMsgDlgType::Error, TMsgDlgButtons::Ok);
    services_.Window.PostQuit();
    return;
  }
  userName_ = engine_->UserName();
  password_ = engine_->Password();
  update_.Setup({programFile_, dllPath_, updateDir_, userName_, password_});

  link_ = services_.Links.CreateLink(*this);
  // Stamp at once: a second start in the next 250 ms must already find this manager.
  link_->WriteStamp();
  queueExists_ = true;
  services_.Window.SetStampTimer(true);

  state_ = 0;
  services_.Progress.ShowName("");
  UpdateProgressText(true);
  LoadDownloads();
  closeWhenDone_ = services_.Settings.GetBool(kAutoClose);
  services_.Controls.ShowCloseWhenDone(closeWhenDone_);
  RefreshList();
  if (queue_.Count() > 0) SetCancelRole(1);
  UpdateButtons();
  lastTextUpdate_ = 0;
  services_.Controls.ShowStatusText(0, "version " + FormatVersion(services_.Files.FileVersion(programFile_)));
}

void TDownloadController::Destroy() {
  if (destroying_) return;
  // A list still being read is shown first, so that the save below writes it with what came since.
  if (queueLoading_) CompleteLoad(true);
  destroying_ = true;
  services_.Window.SetStampTimer(false);
  services_.Links.WriteClosedStamp();
  if (queueExists_) SaveDownloads();
  update_.Shutdown();
  engine_.reset();
  services_.Engines.Unload();
  if (queueExists_) {
    queue_.Clear();
    queueExists_ = false;
  }
  current_.reset();
  state_ = 0;
  // The link is released last: it says goodbye to every client, and anything that arrives
  // while it does finds no link and no queue.
  link_.reset();
}

void TDownloadController::TimerTick() {
  if (link_ && !destroying_) link_->WriteStamp();
  if (queueLoading_ && !destroying_ && queueStore_->ReadDone()) CompleteLoad(false);
  ApplyHeldProgress();
  SaveSnapshotIfDue();
}

void TDownloadController::ClientRequest(const TDownloadRequest& request) {
  if (destroying_) return;
  if (request.URL.empty() || request.Destination.empty() || request.Info.empty()) return;
  if (!IsAbsolutePath(request.Destination)) return;
  // Only the program's own update item may carry the self-update flag.
  int32_t flags = static_cast<int32_t>(request.Flags) & ~dfSelfUpdate;
  AddDownload(request.Client, request.URL, request.Destination, request.Info, request.SubPath, request.VeskPath,
              flags, true);
}

bool TDownloadController::ConnectStartClient(uint32_t window) {
  if (!link_ || destroying_ || window == 0) return false;
  TReentry reentry(*this);
  link_->AddClient(window);
  return true;
}

int32_t TDownloadController::IndexOfDownload(const std::string& info) const {
  std::string key = AsciiUpper(info);
  if (current_ && !IsDoneStatus(current_->Status) && AsciiUpper(current_->Info) == key) return kRunningItemIndex;
  return queue_.IndexOfWaiting(info);
}

void TDownloadController::AddDownload(int32_t client, const std::string& url, const std::string& destination,
                                      const std::string& info, const std::string& subPath,
                                      const std::string& veskPath, int32_t flags, bool startNow) {
  if (destroying_ || !queueExists_) return;
  if (queueLoading_) {
    pendingAdds_.push_back({client, url, destination, info, subPath, veskPath, flags, startNow});
    return;
  }
  if (IndexOfDownload(info) != -1) return;
  // The store keeps at most kMaxStoredRecords items, the running one included: one more would be
  // lost at the next start.
  if (queue_.Count() + (current_ ? 1 : 0) >= kMaxStoredRecords) {
    services_.Controls.ShowStatusText(1, kQueueFullText);
    // A click on a row replaces the status text: a box, from the message loop and not inside the
    // client's request, stays until the user has seen it. One at a time.
    if (!queueFullNoticed_) {
      queueFullNoticed_ = true;
      services_.Window.Post(kMsgNotice, kNoticeQueueFull, 0);
    }
    return;
  }
  auto item = std::make_unique<TDownload>(url, destination, info);
  item->Client = client;
  item->Flags = flags;
  item->SubPath = subPath;
  item->VeskPath = veskPath;
  if (!item->VeskPath.empty()) AddBackslash(item->VeskPath);
  if (const TRequestUrl reading = ReadRequestUrl(url); !reading.Accepted) {
    RefuseAddress(std::move(item), reading);
    RefreshList();
    UpdateButtons();
    return;
  }
  InsertDownload(std::move(item));
  if (!current_ && startNow) StartDownload(0);
  RefreshList();
  UpdateButtons();
  update_.CheckIfDue();
}

void TDownloadController::StartDownload(int32_t index) {
  // One item runs at a time; whatever runs keeps its texts.
  if (current_ || destroying_) return;
  services_.Progress.ShowName("");
  services_.Progress.ShowProgressText("");
  if (!engine_) return;
  // A program on its way out, or handing over to the installer, starts nothing: the item stays
  // queued and is saved.
  if (services_.Window.Quitting() || handingOver_) return;
  if (index < 0 || index >= queue_.Count()) return;
  // Never fetched from a host the user did not see.
  if (TRequestUrl reading = ReadRequestUrl(queue_.At(index).URL); !reading.Accepted) {
    do {
      RefuseAddress(TakeDownload(index), reading);
      index = 0;
    } while (queue_.HasQueued() && !(reading = ReadRequestUrl(queue_.At(index).URL)).Accepted);
    RefreshList();
    UpdateButtons();
    if (!queue_.HasQueued()) return;
  }
  SetCancelRole(0);
  current_ = TakeDownload(index);
  RefreshList();
  current_->Status = dsActive;
  speed_.Reset(services_.Clock.Now());
  pacer_.Reset();
  userCancel_ = false;
  scale_ = 1.0f;
  installId_ = 0;
  // The account goes back only into a URL that lost it when it was stored, and into the
  // program's own update request, which is queued without it; a live request goes as it came.
  std::string url = current_->URL;
  if (current_->AccountRemoved || (current_->Flags & dfSelfUpdate)) url = WithAccount(url, userName_, password_);
  // The account goes into the query alone, so the URL reads as it did above; the engine gets
  // the form that WinHTTP reads the same way.
  int32_t id = engine_->Start(ReadRequestUrl(url).Fetch, current_->Destination);
  current_->TransferId = id;
  if (id == 0) {
    current_.reset();
    state_ = 0;
  } else {
    ++serial_;
    urlDiagnosticMode_ = AsciiLower(engine_->ProxyHost()) == kDiagnosticWord;
    // A URL is shown and copied without its password.
    services_.Progress.ShowName(urlDiagnosticMode_ ? MaskPassword(url) : current_->GetDisplayName());
    // The bar, and the progress line written below, show the new item's declared size from the
    // start, never the previous item's total.
    bar_.SetPosition(0);
    bar_.SetMax(current_->GetSize());
    ShowBar();
    state_ = stBusy | stDownloading;
    // When another program holds the clipboard the URL is still on show in the window.
    if (urlDiagnosticMode_) services_.Clipboard.CopyText(MaskPassword(url));
  }
  UpdateProgressText(true);
  UpdateButtons();
}

bool TDownloadController::AcceptsTransferEvent(int32_t id) const {
  // Reports of a transfer that was stopped (a pause, a cancel) may come after the next one
  // started: only the running transfer's reports count.
  return current_ && (state_ & stDownloading) && (id == 0 || id == current_->TransferId);
}

bool TDownloadController::AcceptsInstallEvent(int32_t id) const {
  return current_ && (state_ & stInstalling) && (id == 0 || installId_ == 0 || id == installId_);
}

void TDownloadController::EngineEvent(int32_t id, int32_t event, int32_t value) {
  if (destroying_) return;
  IWindowMessages& window = services_.Window;
  switch (event) {
    case kTransferReset:
      if (!AcceptsTransferEvent(id)) return;
      pacer_.Reset();
      bar_.SetPosition(0);
      ShowBar();
      return;
    case kTransferProgress:
      if (!AcceptsTransferEvent(id)) return;
      if (uint32_t now = services_.Clock.Now(); pacer_.Offer(now, value)) ApplyProgress(now, value);
      return;
    case kTransferEnd:
      if (!AcceptsTransferEvent(id)) return;
      if (value == 0) {
        window.Post(kMsgDownloadEnded, userCancel_ ? 2 : 0, serial_);
        userCancel_ = false;
      } else {
        // Any non-zero value is a completed transfer.
        if (current_->Flags & dfInstall)
          window.Post(kMsgInstall, 0, serial_);
        else
          window.Post(kMsgDownloadEnded, 1, serial_);
      }
      return;
    case kTransferTotal: {
      if (!AcceptsTransferEvent(id)) return;
      if (value < 0) {
        engine_->Stop(current_->TransferId);
        return;
      }
      int32_t size = current_->GetSize();
      scale_ = value == 0 ? 1.0f : static_cast<float>(static_cast<long double>(size) / value);
      bar_.SetMax(size);
      ShowBar();
      return;
    }
    case kInstallReset:
      if (!AcceptsInstallEvent(id)) return;
      pacer_.Reset();
      bar_.SetPosition(0);
      ShowBar();
      return;
    case kInstallProgress:
      if (!AcceptsInstallEvent(id)) return;
      if (uint32_t now = services_.Clock.Now(); pacer_.Offer(now, value)) ApplyProgress(now, value);
      return;
    case kInstallEnd:
      if (!AcceptsInstallEvent(id)) return;
      // 0 error, 1 finished, 2 cancelled; an end the program does not know is an error, so that
      // the item ends and the queue goes on.
      if (value != 1 && value != 2) installError_ = engine_->InstallError();
      window.Post(kMsgDownloadEnded, (value == 1 || value == 2) ? value : 0, serial_);
      return;
    case kInstallTotal:
      if (!AcceptsInstallEvent(id)) return;
      bar_.SetMax(value);
      ShowBar();
      return;
  }
}

void TDownloadController::HandlePrivateMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (destroying_) return;
  switch (message) {
    case kMsgDownloadEnded:
      DownloadEnded(wParam, lParam);
      return;
    case kMsgResume:
      Resume();
      return;
    case kMsgInstall:
      Install(lParam);
      return;
    case kMsgUpdateInfoReady:
      update_.InfoReady(wParam, lParam);
      return;
    case kMsgRestoreBounds:
      RestoreBounds();
      return;
    case kMsgNotice:
      ShowNotice(wParam);
      return;
    case kMsgQueueLoaded:
      if (queueLoading_ && queueStore_->ReadDone()) CompleteLoad(false);
      return;
  }
}

void TDownloadController::DownloadEnded(uintptr_t status, intptr_t serial) {
  // An end posted for an earlier step (the item was paused, or another one started since)
  // is not this item's end.
  if (!current_ || static_cast<uint32_t>(serial) != serial_) return;
  switch (status) {
    case 0:
      FinishDownload(true, true, dsError);
      return;
    case 1:
      FinishDownload(true, true, dsFinished);
      return;
    case 2:
      FinishDownload(true, true, dsCancelled);
      return;
  }
}

void TDownloadController::Resume() {
  if (queue_.HasQueued() && !(state_ & stBusy)) StartDownload(0);
}

void TDownloadController::Install(intptr_t serial) {
  if (!current_ || static_cast<uint32_t>(serial) != serial_ || !(state_ & stDownloading)) return;
  if (!engine_) {
    FinishDownload(true, true, dsError);
    return;
  }
  // The transfer's last position may still be held: it is the one the bar keeps until the
  // install reports its own.
  ApplyHeldProgress();
  state_ = stBusy | stInstalling;
  pacer_.Reset();
  ++serial_;
  UpdateButtons();
  int32_t result = engine_->Install(current_->VeskPath, current_->GetInstallTarget(), current_->Destination);
  // Below -1 the engine refused; -1 promises no end report either, so it ends here as well.
  if (result <= -1) {
    installError_ = engine_->InstallError();
    FinishDownload(true, true, dsError);
    return;
  }
  installId_ = result;
}

void TDownloadController::FinishDownload(bool startNext, bool allowClose, uint8_t status) {
  if (!current_) return;
  // The engine sends the last position just before the end, often within the pacer's interval:
  // the bar shows it while the dialogs below are open.
  ApplyHeldProgress();
  // The item leaves the running slot first: dialogs and sends below re-enter the message loop,
  // and whatever runs meanwhile sees an idle window.
  std::unique_ptr<TDownload> item = std::move(current_);
  state_ = 0;
  pacer_.Reset();
  userCancel_ = false;
  installId_ = 0;
  const std::string installError = std::move(installError_);
  installError_.clear();
  ++serial_;
  bool selfUpdate = (item->Flags & dfSelfUpdate) != 0;
  int32_t serviceCode = 0;
  if (status == dsError) {
    serviceCode = item->ReadServerError(services_.Files);
    // The engine's reason for a failed install says more than the package's first line.
    if (!installError.empty()) item->Error = "ERROR: " + installError;
  }
  if ((item->Flags & dfDeleteFile) || status == dsError || status == dsCancelled)
    services_.Files.RemoveFile(item->Destination);
  if (status == dsQueued) item->Client = 0;
  if (status == dsFinished && !services_.Settings.GetBool(kAddCompleted)) {
    item.reset();
  } else {
    item->Status = status;
    InsertDownload(std::move(item));
  }

  {
    TReentry reentry(*this);
    if (status == dsError && serviceCode == kServiceUnavailable)
      Ask(kServiceUnavailableText, TMsgDlgType::Error, TMsgDlgButtons::Ok);
    if (destroying_) return;
    if (installerWaits_) {
      // The install that held the hand-over back has ended, whatever its outcome; a pause (the
      // close query's) ends nothing the engine reports, and the window is closing then anyway.
      installerWaits_ = false;
      if (status != dsQueued && StartInstaller()) return;
    } else if (selfUpdate && status == dsFinished &&
               Ask(kSelfUpdateText, TMsgDlgType::Confirmation, TMsgDlgButtons::OkCancel) == mrOk &&
               HandOverToInstaller()) {
      return;
    }
    if (destroying_) return;
  }

  services_.Controls.ShowStatusText(1, "");
  bool next = queue_.HasQueued();
  // An item may have started while a dialog was open; then it stays as it is.
  if (!current_) {
    if (next && startNext) {
      StartDownload(0);
    } else if (status != dsError) {
      services_.Progress.ShowName("");
      if (!next && closeWhenDone_ && allowClose) services_.Window.PostQuit();
    }
  }
  UpdateProgressText(true);
  if (!current_) {
    bar_.SetPosition(0);
    ShowBar();
  }
  RefreshList();
  UpdateButtons();
  // Every end is announced, not only a finished one: the notice names no item, so a client
  // looks for its file either way, and a client whose download failed learns that it is over.
  if (status != dsQueued && link_) {
    TReentry reentry(*this);
    link_->BroadcastDownloadFinished();
  }
}

bool TDownloadController::HandOverToInstaller() {
  // From here on nothing starts, so that the close finds no running item. One that started while
  // the question was open goes back into the queue, to be saved.
  handingOver_ = true;
  if (current_ && (state_ & stInstalling)) {
    // The engine is extracting a package into the host folder, which the installer is about to
    // replace, and a stop of the transfer does not stop an install. The installer starts when
    // that install has ended (FinishDownload goes on with the hand-over).
    installerWaits_ = true;
    return false;
  }
  if (current_) PauseCurrent();
  return StartInstaller();
}

bool TDownloadController::StartInstaller() {
  IFileSystem& files = services_.Files;
  std::string renamed = dllPath_ + kRenamedSuffix;
  if (files.FileExists(renamed)) files.RemoveFile(renamed);
  bool moved = files.FileExists(dllPath_) && files.RenameFile(dllPath_, renamed);
  std::string parameters = " \"" + updateDir_ + kUpdatePackage + "\" -invisible -startfile \"" + NameOf(programFile_) +
                           "\" -wait 700 -veskpath \"" + GetHostRoot(appDir_) + "\"";
  if (!services_.Shell.StartProgram(appDir_ + kInstallerProgram, parameters)) {
    // The program keeps running: it needs its engine library back, and its clients stay.
    if (moved) files.RenameFile(renamed, dllPath_);
    handingOver_ = false;
    Ask(kInstallerFailedText, TMsgDlgType::Error, TMsgDlgButtons::Ok);
    return false;
  }
  // The installer runs (it waits for this program to end): only now are clients told to close,
  // and given a moment to do so before the window closes.
  if (link_) link_->BroadcastCloseForUpdate();
  services_.Shell.Sleep(kInstallerDelay);
  services_.Window.PostClose();
  return true;
}

void TDownloadController::CancelClick() {
  if (!engine_ || destroying_) return;
  if (cancelTag_ == 0) {
    // The install step cannot be cancelled.
    if (!current_ || !(state_ & stDownloading)) return;
    userCancel_ = true;
    engine_->Stop(current_->TransferId);
  } else if (cancelTag_ == 1) {
    services_.Window.Post(kMsgResume, 0, 0);
  }
}

void TDownloadController::PauseClick() {
  if (!current_ || (state_ & stInstalling) || destroying_) return;
  if (Ask(kPauseText, TMsgDlgType::Information, TMsgDlgButtons::YesNo) == mrYes && !destroying_) PauseCurrent();
}

void TDownloadController::ConfigureProxyClick(IProxyDialog& dialog) {
  if (!engine_ || destroying_) return;
  FillProxyDialog(dialog, *engine_);
  bool confirmed = false;
  {
    TReentry reentry(*this);
    confirmed = dialog.Execute();
  }
  // The dialog ran a message loop: check again that there is something to configure.
  if (!confirmed || !engine_ || destroying_) return;
  TProxyServer kept = ApplyProxyDialog(dialog, *engine_);
  if (link_) {
    TReentry reentry(*this);
    link_->BroadcastProxy(kept.Host, kept.Port);
  }
  urlDiagnosticMode_ = IsDiagnosticProxy(kept.Host);
}

void TDownloadController::PauseCurrent() {
  if (current_) {
    int32_t transferId = current_->TransferId;
    FinishDownload(false, false, dsQueued);
    if (engine_) engine_->Stop(transferId);
  }
  if (queue_.Count() > 0) SetCancelRole(1);
  UpdateButtons();
}

bool TDownloadController::CanMove(int32_t from, int32_t to) const {
  int32_t count = queue_.Count();
  if (from < 0 || from >= count || to < 0 || to >= count) return false;
  if (IsDoneStatus(queue_.At(from).Status)) return false;
  return queue_.At(to).Status == queue_.At(from).Status;
}

void TDownloadController::UpdateButtons() {
  TButtonStates states;
  bool running = current_ != nullptr;
  bool installing = (state_ & stInstalling) != 0;
  states.CancelCaption = cancelTag_ == 1 ? "Resume" : "Cancel";
  if (cancelTag_ == 0)
    states.CancelEnabled = running && !installing;
  else if (cancelTag_ == 1)
    states.CancelEnabled = !running && queue_.HasQueued();
  states.PauseVisible = running;
  states.PauseEnabled = running && !installing;
  states.ProgressVisible = running;
  int32_t selected = services_.List.SelectedRow();
  bool hasSelection = selected >= 0 && selected < queue_.Count();
  states.RemoveEnabled = hasSelection;
  if (hasSelection) {
    uint8_t status = queue_.At(selected).Status;
    states.RestartEnabled = status == dsError || status == dsCancelled;
    states.MoveUpEnabled = CanMove(selected, selected - 1);
    states.MoveDownEnabled = CanMove(selected, selected + 1);
  }
  services_.Controls.ShowButtons(states);
}

void TDownloadController::SetCancelRole(int32_t tag) { cancelTag_ = tag; }

int32_t TDownloadController::InsertDownload(std::unique_ptr<TDownload> item) {
  int32_t index = queue_.Insert(std::move(item));
  services_.List.InsertRow(index, RowOf(queue_.At(index)));
  NoteQueueChanged();
  return index;
}

std::unique_ptr<TDownload> TDownloadController::TakeDownload(int32_t index) {
  services_.List.DeleteRow(index);
  NoteQueueChanged();
  return queue_.Take(index);
}

void TDownloadController::RefuseAddress(std::unique_ptr<TDownload> item, const TRequestUrl& reading) {
  item->Status = dsError;
  item->Error = RefusedUrlError(reading);
  InsertDownload(std::move(item));
}

void TDownloadController::RefreshList() {
  // The rows follow every queue change as it happens; what a refresh adds is that the
  // selection goes.
  services_.List.ClearSelection();
}

TListRow TDownloadController::RowOf(const TDownload& item) const {
  return {item.GetDisplayName(), item.GetSizeText(), item.GetStatusText(), &item};
}
