// TDownloadController: the logic behind the main window: the queue, the running item and its
// transfer and install, the ends, the self-update hand-over, progress and speed, and the
// window's life from creation to destruction. It has no window of its own: it talks to the
// engine, the clock, dialogs, files, the link and the window through small interfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientLink.h"
#include "app/Download.h"
#include "app/DownloadQueue.h"
#include "app/MainWindowView.h"
#include "app/ProgressPacer.h"
#include "app/ProgressText.h"
#include "app/ProxyCommand.h"
#include "app/QueueStore.h"
#include "app/SpeedMeter.h"
#include "app/SystemServices.h"
#include "app/TransferEngine.h"
#include "app/UpdateCheck.h"
#include "app/WindowMessages.h"
#include "app/WindowPlacement.h"
#include "engine/RequestUrl.h"
#include "settings/CustomSettings.h"
#include "ui/ProgressModel.h"

struct TMainWindowServices {
  IEngineLibrary& Engines;
  IClientLinkFactory& Links;
  IClock& Clock;
  IUserDialogs& Dialogs;
  IFileSystem& Files;
  IClipboard& Clipboard;
  IProgramShell& Shell;
  TCustomSettings& Settings;  // the program's settings ("Add completed", "Auto close")
  IProgressDisplay& Progress;
  IQueueList& List;
  IWindowControls& Controls;
  IWindowMessages& Window;
  IWindowPlacement& Placement;
  // Where the queue is kept. When null and Settings is a registry store, the queue is written
  // through Settings' store on the interface thread.
  TQueueStore* StoredQueue = nullptr;
};

// Fixed texts of the main window.
inline constexpr char kLoadFailedText[] = "The Orbalune download manager failed to load a necessary file. Exiting...";
inline constexpr char kServiceUnavailableText[] =
    "The download service is temporarily unavailable. Please try again later.";
inline constexpr char kSelfUpdateText[] =
    "The application will now close to update. It is recommended to close Orbalune before you click OK.";
inline constexpr char kInstallerFailedText[] =
    "The update could not be started: the installer program did not run. The download manager stays open.";
inline constexpr char kPauseText[] =
    "This will interrupt the current download. It will have to be restarted from zero. Do you want this?";
inline constexpr char kCloseQueryText[] =
    "The current download will be interrupted if you close the application. Do you want to restart it next time?";
inline constexpr char kQueueSaveFailedText[] = "The download list could not be saved: ";
inline constexpr char kQueueFullText[] = "The download list is full: a new download was refused.";
// Told once when a start cannot read all of the stored list, with the reason between the two.
inline constexpr char kQueueUnreadableText[] = "The download list could not be read completely: ";
// Told once when another manager writes the stored list (two managers ran at once).
inline constexpr char kQueueRefusedText[] = "The download list is kept by another running download manager: ";
// Told at start, with the names between the two, when settings cannot be read.
inline constexpr char kSettingsUnreadableText[] = "These settings could not be read: ";
inline constexpr char kSettingsDefaultText[] =
    ". They keep their defaults during this run and stay stored as they are, unless you change them.";
// The close question of a run that cannot save the list: Yes closes, No keeps the window open.
inline constexpr char kCloseUnsavedQueryText[] =
    "The current download will be interrupted if you close the application, and it cannot be kept for next "
    "time, as the download list is not saved during this run. Do you want to close?";
inline constexpr char kQueueNotSavedText[] =
    "\n\nThe downloads that could be read are shown. The download list will not be saved during this run: "
    "the stored list is kept as it is, and changes made until the program closes are lost.";
// Text colours of the list (0x00BBGGRR): ended rows and every Size and Status cell grey, rows
// that ended in error dark red.
inline constexpr uint32_t kGreyText = 0x808080;
inline constexpr uint32_t kDarkRedText = 0x000080;
// With this proxy host the engine is in the diagnostic mode.
inline constexpr char kDiagnosticWord[] = "plinkor";
// The result of IndexOfDownload that stands for the running item.
inline constexpr int32_t kRunningItemIndex = INT32_MAX;

class TDownloadController : public ITransferEvents, public IClientRequests, private IUpdateCheckHost {
public:
  // programFile: the full name of the program's own file.
  TDownloadController(const TMainWindowServices& services, const std::string& programFile);
  ~TDownloadController() override;
  TDownloadController(const TDownloadController&) = delete;
  TDownloadController& operator=(const TDownloadController&) = delete;

  // The window's creation: leftovers of an update, the engine, the account, the link, the
  // timer, the idle texts, the buttons and the version. When the engine library cannot be
  // loaded it says so and posts the quit message; nothing else is made.
  void Create();
  // The window's destruction: the closed stamp, the engine objects, the library, the queue and
  // the link, in that order. Anything arriving meanwhile finds nothing to act on.
  void Destroy();
  // The stamp timer's tick; it also applies a progress report that the pacer held back.
  void TimerTick();
  // A close request that arrives while a dialog or a synchronous send of this object is under
  // way is held back and posted again once it has returned: true when it was held back.
  bool DeferClose();

  // A client's request. Refused when it lacks a URL, a destination or an info text, or when the
  // destination is not an absolute path; the self-update flag is taken off client requests. A
  // URL that ReadRequestUrl refuses is kept as an error row, never fetched (AddDownload).
  void ClientRequest(const TDownloadRequest& request) override;
  // Connects the client window named on the command line; false when there is no link.
  bool ConnectStartClient(uint32_t window);

  // Queues a request unless an item with the same info string waits or runs, and starts the
  // first waiting item when nothing runs and startNow is set. A URL that ReadRequestUrl refuses
  // goes into the list as an error row with its reason instead, and nothing starts for it.
  void AddDownload(int32_t client, const std::string& url, const std::string& destination, const std::string& info,
                   const std::string& subPath, const std::string& veskPath, int32_t flags, bool startNow);
  // Hands the queue entry at index to the engine, its URL in the form ReadRequestUrl fetches. An
  // entry whose URL is refused (a stored one, or one restarted) becomes an error row, and the
  // next waiting one starts.
  void StartDownload(int32_t index);
  // Ends the running item with status and puts it back into the queue or frees it; then the
  // next item starts (startNext), or the program may close (allowClose).
  void FinishDownload(bool startNext, bool allowClose, uint8_t status);

  // Looks for a newer version: the options menu's command (silent false), or the due test.
  void CheckForUpdates(bool silent);

  // Engine events, on the interface thread.
  void EngineEvent(int32_t id, int32_t event, int32_t value) override;
  // Private messages of the window, from the message loop.
  void HandlePrivateMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Commands of the window.
  void CancelClick();
  void PauseClick();
  // "Configure proxy server...": shows the engine's proxy in the dialog; on OK the engine takes
  // the edited one, every client is told the proxy the engine then keeps, and the diagnostic
  // mode follows it. Nothing happens without an engine.
  void ConfigureProxyClick(IProxyDialog& dialog);
  // Puts the running item back into the queue as waiting and stops its transfer.
  void PauseCurrent();
  void UpdateButtons();
  bool CanMove(int32_t from, int32_t to) const;
  void UpdateProgressText(bool force);

  // The saved queue and window placement (QueuePersistence.cpp). LoadDownloads reads them at
  // creation and leaves the stored queue in place, so a manager that is killed loses nothing;
  // a copy of the queue is handed to the writer shortly after each change, and the queue is
  // written once more at destruction.
  void LoadDownloads();
  void SaveDownloads();
  // Whether the stored list has been read and is shown; until then requests wait behind it.
  bool QueueLoaded() const { return queueExists_ && !queueLoading_; }
  // Whether this run writes the stored list: it was read whole and no other manager writes it.
  bool SavesQueue() const;
  // The stored bounds of a normal window, brought onto the screen (the posted kMsgRestoreBounds).
  void RestoreBounds();

  // Queue commands and the list (QueueCommands.cpp); each acts on the selected row.
  void RestartClick();
  void RemoveClick();
  // direction -1 moves the selected entry up, 1 down.
  void MoveClick(int32_t direction);
  // "Clear": every ended entry goes; "Remove active downloads": every waiting entry goes.
  void ClearCompletedClick();
  void RemoveActiveClick();
  void AddCompletedClick(bool ticked);
  void AutoCloseClick(bool ticked);
  // The list's selection or rows changed.
  void ListChange();
  // The status bar's error panel: the item's error when it ended in error, else empty.
  void ShowItemError(const TDownload* item);
  // Closing the window while an item runs asks whether to keep it for the next start; false
  // keeps the window open.
  bool CloseQuery();
  // Text colours of a list row and of its Size and Status cells (0x00BBGGRR).
  uint32_t RowTextColor(int32_t row, uint32_t listColor) const;
  uint32_t SubItemTextColor() const { return kGreyText; }

  // State, for the window and for tests.
  const TDownloadQueue& Queue() const { return queue_; }
  bool QueueExists() const { return queueExists_; }
  const TDownload* Current() const { return current_.get(); }
  uint8_t State() const { return state_; }
  bool UserCancel() const { return userCancel_; }
  bool Destroying() const { return destroying_; }
  float Scale() const { return scale_; }
  bool UrlDiagnosticMode() const { return urlDiagnosticMode_; }
  const TProgressModel& Bar() const { return bar_; }
  const TSpeedMeter& Speed() const { return speed_; }
  uint32_t LastTextUpdate() const { return lastTextUpdate_; }
  int32_t CancelTag() const { return cancelTag_; }
  bool CloseWhenDone() const { return closeWhenDone_; }
  const std::string& UserName() const { return userName_; }
  const std::string& Password() const { return password_; }
  bool HasEngine() const { return engine_ != nullptr; }
  bool HasLink() const { return link_ != nullptr; }
  const std::string& AppDir() const { return appDir_; }
  const std::string& UpdateDir() const { return updateDir_; }
  const std::string& DllPath() const { return dllPath_; }
  // The serial number that the private messages of the running step carry.
  uint32_t StepSerial() const { return serial_; }
  const TUpdateCheck& UpdateCheck() const { return update_; }

  int32_t IndexOfDownload(const std::string& info) const;

private:
  // Marks a call that may re-enter through the message loop (a modal dialog, a send to clients).
  class TReentry {
  public:
    explicit TReentry(TDownloadController& owner);
    ~TReentry();
    TReentry(const TReentry&) = delete;
    TReentry& operator=(const TReentry&) = delete;

  private:
    TDownloadController& owner_;
  };

  int32_t Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
  // IUpdateCheckHost
  int32_t AskUser(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
  void QueueUpdatePackage(const std::string& url, const std::string& destination, const std::string& info) override;
  bool AcceptsTransferEvent(int32_t id) const;
  bool AcceptsInstallEvent(int32_t id) const;
  void DownloadEnded(uintptr_t status, intptr_t serial);
  void Resume();
  void Install(intptr_t serial);
  // A progress report of the running step, taken at time at, onto the bar, the speed meter and
  // (rate-limited) the texts.
  void ApplyProgress(uint32_t at, int32_t value);
  void ApplyHeldProgress();
  // The self-update hand-over after the user's OK: true when the window is closing. With an
  // install under way it only begins, and goes on when that install ends.
  bool HandOverToInstaller();
  // Moves the engine library aside, starts the installer, tells the clients and closes the
  // window: true when the installer started.
  bool StartInstaller();
  void SetCancelRole(int32_t tag);
  // The queue changed: the stored copy is written again at a coming timer tick.
  void NoteQueueChanged() { queueDirty_ = true; }
  void SaveSnapshotIfDue();
  // Shows the stored list once it is read (closing: nothing is started), then the requests that
  // came meanwhile.
  void CompleteLoad(bool closing);
  // Saves the settings; a failure is reported (a failed snapshot once per run) and false.
  bool SaveSettings(bool reportAlways);
  void ReportSaveFailure(const std::string& failure, bool reportAlways);
  // The posted kMsgNotice: a message box the user must see.
  void ShowNotice(uintptr_t notice);
  void ShowBar();
  // Queue changes, kept in step with the list's rows.
  int32_t InsertDownload(std::unique_ptr<TDownload> item);
  std::unique_ptr<TDownload> TakeDownload(int32_t index);
  // Puts an item whose URL was refused into the list as an error row, with the reason.
  void RefuseAddress(std::unique_ptr<TDownload> item, const TRequestUrl& reading);
  void RefreshList();
  TListRow RowOf(const TDownload& item) const;

  TMainWindowServices services_;
  std::string programFile_;
  std::string appDir_;
  std::string updateDir_ = "Update\\";
  std::string dllPath_ = "VeskDownload.dll";

  std::unique_ptr<ITransferEngine> engine_;
  std::unique_ptr<IClientLink> link_;
  TDownloadQueue queue_;
  bool queueExists_ = false;
  std::unique_ptr<TDownload> current_;
  uint8_t state_ = 0;
  bool destroying_ = false;
  bool userCancel_ = false;
  bool urlDiagnosticMode_ = false;
  bool closeWhenDone_ = false;
  float scale_ = 1.0f;
  int32_t installId_ = 0;
  std::string installError_;  // the engine's reason for the running install's failure
  uint32_t serial_ = 0;
  int32_t cancelTag_ = 0;
  std::string userName_;
  std::string password_;
  TProgressModel bar_;
  TSpeedMeter speed_;
  TProgressPacer pacer_;
  uint32_t lastTextUpdate_ = 0;
  int32_t reentryDepth_ = 0;
  bool closePending_ = false;
  // The self-update hand-over has begun: nothing starts any more.
  bool handingOver_ = false;
  // The hand-over waits for the running install to end before the installer starts.
  bool installerWaits_ = false;
  TUpdateCheck update_;
  bool queueDirty_ = false;
  bool saving_ = false;
  bool saveFailureShown_ = false;
  // What the start could not read of the stored list: while set, the list is never written.
  std::string queueUnreadable_;
  // Another writer holds the stored list: while set, the list is never written.
  std::string queueRefused_;
  // Settings the start could not read, named in the start's box.
  std::vector<std::string> settingsUnread_;
  // The stored list is being read on the store's worker.
  bool queueLoading_ = false;
  struct TPendingAdd {
    int32_t Client;
    std::string URL, Destination, Info, SubPath, VeskPath;
    int32_t Flags;
    bool StartNow;
  };
  std::vector<TPendingAdd> pendingAdds_;
  bool queueFullNoticed_ = false;  // the full-list notice is posted or shown, not yet dismissed
  uint32_t lastSnapshot_ = 0;
  std::string savedSettings_;  // the settings other than the queue as last saved or loaded
  std::unique_ptr<TQueueStore> ownQueueStore_;
  TQueueStore* queueStore_ = nullptr;
};
