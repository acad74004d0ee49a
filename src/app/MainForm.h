// TVeskDownloadManagerMainForm: the main window, a thin shell over TDownloadController that
// shows what it says and hands it the window's messages.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/DownloadController.h"
#include "app/LinkAdapter.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Hints.h"
#include "ui/Label.h"
#include "ui/ListView.h"
#include "ui/PopupMenu.h"
#include "ui/ProgressBar.h"
#include "ui/StatusBar.h"

// What the window is built over: the engine, the link, the system and the settings.
struct TMainFormServices {
  IEngineLibrary& Engines;
  IClientLinkFactory& Links;
  ILinkMessages& LinkMessages;
  IClock& Clock;
  IUserDialogs& Dialogs;
  IFileSystem& Files;
  IClipboard& Clipboard;
  IProgramShell& Shell;
  TCustomSettings& Settings;
  std::string ProgramFile;
  TQueueStore* StoredQueue = nullptr;  // see TMainWindowServices
};

class TVeskDownloadManagerMainForm : public TForm,
                                     public IProgressDisplay,
                                     public IQueueList,
                                     public IWindowControls,
                                     public IWindowMessages,
                                     public IWindowPlacement {
public:
  TVeskDownloadManagerMainForm(TApplication& app, const TMainFormServices& services);
  ~TVeskDownloadManagerMainForm() override;

  // Creates the window and its controls, then runs the logic's creation (engine, link, timer).
  void Create();
  // Centres the window on the screen and shows it.
  void ShowCentred();
  // Recolours the popup-menu look from the button-face colour.
  void ApplyMenuColors();
  // Connects the client window given on the command line.
  bool ConnectStartClient(uint32_t window);

  TDownloadController& Logic() { return *logic_; }

  // The controls, as the window shows them.
  TLabel lblName;
  TButton CancelBtn;
  TLabel lblProgress;
  TProgressBar ProgressBar;
  TButton OptionsBtn;
  TStatusBar StatusBar;
  TTimer Timer;
  TButton PauseBtn;
  TListView DownloadList;
  TPopupMenu PopupMenu;
  TPopupMenu ItemPopup;
  THints Hints;

  // IProgressDisplay
  void ShowName(const std::string& text) override { lblName.SetCaption(text); }
  void ShowProgressText(const std::string& text) override { lblProgress.SetCaption(text); }
  void ShowProgress(const TProgressModel& bar) override;
  void ShowTitle(const std::string& text) override { App().SetTitle(text); }
  // IQueueList
  void InsertRow(int32_t index, const TListRow& row) override;
  void DeleteRow(int32_t index) override { DownloadList.DeleteItem(index); }
  void BeginRowChanges() override { DownloadList.BeginUpdate(); }
  void EndRowChanges() override { DownloadList.EndUpdate(); }
  void ClearSelection() override { DownloadList.SetSelected(-1); }
  void SelectRow(int32_t index) override { DownloadList.SetSelected(index); }
  int32_t SelectedRow() const override { return DownloadList.Selected(); }
  // IWindowControls
  void ShowCaption(const std::string& text) override { SetCaption(text); }
  void ShowButtons(const TButtonStates& states) override;
  void ShowCloseWhenDone(bool ticked) override { mnuCloseWhenDone_->Checked = ticked; }
  void ShowStatusText(int32_t panel, const std::string& text) override { StatusBar.SetPanelText(panel, text); }
  // IWindowMessages
  void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PostQuit() override { App().Terminate(); }
  void PostClose() override;
  bool Quitting() const override { return App().Terminating(); }
  void SetStampTimer(bool on) override { Timer.SetEnabled(on); }
  // IWindowPlacement
  int32_t WindowState() const override;
  void SetWindowState(int32_t state) override;
  TWindowRect WindowBounds() const override;
  void SetWindowBounds(const TWindowRect& bounds) override {
    SetBounds(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
  }
  std::vector<TWindowRect> WorkAreas() const override;

protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  void CreateControls();
  void BuildMenus();
  void OptionsBtnMouseDown(TMouseButton button);
  void mnuConfigureProxyClick();
  void DownloadListMouseDown(TMouseButton button, int x, int y);
  void ApplyWindowState();

  TMainFormServices services_;
  std::unique_ptr<TDownloadController> logic_;
  TMenuItem* mnuAddCompleted_ = nullptr;
  TMenuItem* mnuCloseWhenDone_ = nullptr;
  TMenuItem* mnuRestart_ = nullptr;
  TMenuItem* mnuRemove_ = nullptr;
  TMenuItem* mnuMoveUp_ = nullptr;
  TMenuItem* mnuMoveDown_ = nullptr;
  // Link messages being handled: a close that arrives meanwhile waits until they are done.
  int32_t linkDepth_ = 0;
  bool closePending_ = false;
  bool shownOnce_ = false;
  // The state the stored placement asks for, applied when the window shows.
  int32_t pendingState_ = wsNormal;
};
