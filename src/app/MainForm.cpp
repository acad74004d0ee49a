// TVeskDownloadManagerMainForm: controls, menus, message routing and the view of the logic.
#include "app/MainForm.h"

#include "app/ConfigureProxyWnd.h"
#include "controls/QuickMenuProp.h"
#include "util/Colors.h"

namespace {

// The window as laid out: a client area of 322 x 400 within an outer size of about 330 x 427.
constexpr int kClientWidth = 322;
constexpr int kClientHeight = 400;
constexpr int kMinWidth = 330;
constexpr int kMinHeight = 250;
constexpr UINT_PTR kStampTimerId = 1;
// Each tick of this timer calls the logic's TimerTick. The logic turns the timer on and off
// through SetStampTimer.
constexpr UINT kStampInterval = 250;

}  // namespace

TVeskDownloadManagerMainForm::TVeskDownloadManagerMainForm(TApplication& app, const TMainFormServices& services)
    : TForm(app), services_(services) {
  // The form itself fills all five view roles the logic talks to, alongside the shared services.
  TMainWindowServices logicServices{services_.Engines, services_.Links, services_.Clock,    services_.Dialogs,
                                    services_.Files,   services_.Clipboard, services_.Shell, services_.Settings,
                                    *this,             *this,             *this,            *this,
                                    *this,             services_.StoredQueue};
  // The logic exists from construction on, but its own Create runs only once the window and its
  // controls are made.
  logic_ = std::make_unique<TDownloadController>(logicServices, services_.ProgramFile);
}

// The window is destroyed here, so WM_DESTROY reaches the logic while logic_ still exists.
TVeskDownloadManagerMainForm::~TVeskDownloadManagerMainForm() { DestroyHandle(); }

void TVeskDownloadManagerMainForm::Create() {
  CreateHandle("Orbalune download manager", kClientWidth, kClientHeight);
  // If the window can't be made, no controls, menus or logic creation follow.
  if (!Handle()) return;
  SetMinSize(kMinWidth, kMinHeight);
  CreateControls();
  BuildMenus();
  // This must come after BuildMenus, because ShowButtons and ShowCloseWhenDone dereference the
  // menu item pointers it sets.
  logic_->Create();
}

void TVeskDownloadManagerMainForm::CreateControls() {
  lblName.Create(*this, "lblName", 3, 10, 315, 13);
  lblName.SetAnchors(akLeft | akTop | akRight);
  CancelBtn.Create(*this, "Cancel", 3, 61, 75, 25);
  CancelBtn.OnClick = [this] { logic_->CancelClick(); };
  lblProgress.Create(*this, "Downloading...", 3, 25, 315, 13);
  lblProgress.SetAnchors(akLeft | akTop | akRight);
  ProgressBar.Create(*this, 3, 44, 316, 13);
  ProgressBar.SetAnchors(akLeft | akTop | akRight);
  OptionsBtn.Create(*this, "Options", 244, 61, 75, 25);
  OptionsBtn.SetAnchors(akTop | akRight);
  OptionsBtn.OnMouseDown = [this](TMouseButton button, int, int) { OptionsBtnMouseDown(button); };
  StatusBar.Create(*this, 20);
  StatusBar.SetPanels({{90, TPanelAlignment::Center, ""}, {50, TPanelAlignment::Left, ""}});
  Timer.Create(*this, kStampTimerId);
  Timer.SetInterval(kStampInterval);
  Timer.OnTimer = [this] { logic_->TimerTick(); };
  PauseBtn.Create(*this, "Pause", 81, 61, 75, 25);
  PauseBtn.OnClick = [this] { logic_->PauseClick(); };
  DownloadList.Create(*this, 3, 90, 316, 294);
  DownloadList.SetAnchors(akLeft | akTop | akRight | akBottom);
  DownloadList.AddColumn("Name", 0, TColumnAlignment::Left, true);
  DownloadList.AddColumn("Size", 60, TColumnAlignment::Right);
  DownloadList.AddColumn("Status", 75, TColumnAlignment::Right);
  DownloadList.OnChange = [this] { logic_->ListChange(); };
  // The logic picks each row's text colour from the row index and the default colour it is handed.
  DownloadList.OnCustomDrawItem = [this](int index, void*, COLORREF& color) {
    color = logic_->RowTextColor(index, color);
  };
  // Every sub-item gets the same colour from the logic, whatever its row or column.
  DownloadList.OnCustomDrawSubItem = [this](int, int, void*, COLORREF& color) { color = logic_->SubItemTextColor(); };
  DownloadList.OnMouseDown = [this](TMouseButton button, int x, int y) { DownloadListMouseDown(button, x, y); };
  Hints.Create(*this);
  Hints.Add(CancelBtn, "Cancel the current download");
  Hints.Add(OptionsBtn, "Downloader options");
  Hints.Add(PauseBtn, "Stop this download but keep it in the list");
  Hints.Add(DownloadList, "Right-click items for more options");
}

void TVeskDownloadManagerMainForm::BuildMenus() {
  PopupMenu.Alignment = TPopupAlignment::Center;
  PopupMenu.Add("Clear", [this](TMenuItem&) { logic_->ClearCompletedClick(); });
  // The item is built but hidden, so it stays in the menu without being offered.
  PopupMenu.Add("Remove active downloads", [this](TMenuItem&) { logic_->RemoveActiveClick(); }).Visible = false;
  PopupMenu.Add("-");
  mnuAddCompleted_ = &PopupMenu.Add("Add completed items to list",
                                    [this](TMenuItem& item) { logic_->AddCompletedClick(item.Checked); });
  mnuAddCompleted_->AutoCheck = true;
  mnuCloseWhenDone_ = &PopupMenu.Add("Close when downloads are done",
                                     [this](TMenuItem& item) { logic_->AutoCloseClick(item.Checked); });
  mnuCloseWhenDone_->AutoCheck = true;
  PopupMenu.Add("-");
  PopupMenu.Add("Configure proxy server...", [this](TMenuItem&) { mnuConfigureProxyClick(); });
  PopupMenu.Add("-");
  PopupMenu.Add("Check for updates now", [this](TMenuItem&) { logic_->CheckForUpdates(false); });

  mnuRestart_ = &ItemPopup.Add("Restart", [this](TMenuItem&) { logic_->RestartClick(); });
  mnuRemove_ = &ItemPopup.Add("Remove", [this](TMenuItem&) { logic_->RemoveClick(); });
  ItemPopup.Add("-");
  // Both move items share one handler: their Tag is the direction.
  auto move = [this](TMenuItem& item) { logic_->MoveClick(item.Tag); };
  mnuMoveUp_ = &ItemPopup.Add("Move up", move);
  // The logic receives -1 for up and 1 for down as the move direction.
  mnuMoveUp_->Tag = -1;
  mnuMoveDown_ = &ItemPopup.Add("Move down", move);
  mnuMoveDown_->Tag = 1;
}

void TVeskDownloadManagerMainForm::OptionsBtnMouseDown(TMouseButton button) {
  if (button != TMouseButton::Left) return;
  // The tick is reloaded from the settings each time the menu opens, so it shows the stored value.
  mnuAddCompleted_->Checked = services_.Settings.GetBool("Add completed");
  // The button's bottom-left corner, turned into screen coordinates, makes the menu drop just
  // below the button.
  POINT point{0, OptionsBtn.Height()};
  ClientToScreen(OptionsBtn.Handle(), &point);
  PopupMenu.Popup(Handle(), point.x, point.y);
}

void TVeskDownloadManagerMainForm::mnuConfigureProxyClick() {
  // Without a proxy dialog, the menu item does nothing.
  if (ConfigureProxyDlg) logic_->ConfigureProxyClick(*ConfigureProxyDlg);
}

void TVeskDownloadManagerMainForm::DownloadListMouseDown(TMouseButton button, int x, int y) {
  // Anywhere on the list, on a row or not.
  if (button != TMouseButton::Right) return;
  POINT point{x, y};
  ClientToScreen(DownloadList.Handle(), &point);
  ItemPopup.Popup(Handle(), point.x, point.y);
}

void TVeskDownloadManagerMainForm::ShowCentred() {
  // The list is fitted only on the first showing, once the status bar has its place.
  if (!shownOnce_) {
    // The list ends five pixels above the status bar.
    DownloadList.SetBounds(DownloadList.Left(), DownloadList.Top(), DownloadList.Width(),
                           StatusBar.Top() - DownloadList.Top() - 5);
    shownOnce_ = true;
  }
  // Centring comes before Show so that the window first appears in its final place.
  CenterOnScreen();
  Show();
  // A state stored while the window was hidden is applied here, after it becomes visible.
  ApplyWindowState();
}

int32_t TVeskDownloadManagerMainForm::WindowState() const {
  // Without a window, the state reads as normal.
  if (!Handle()) return wsNormal;
  // Minimising the main form minimises the application window that owns it, which hides the
  // form without making it iconic.
  HWND owner = GetWindow(Handle(), GW_OWNER);
  // The owner's state is taken only when the owner is the application window.
  if (IsIconic(Handle()) || (owner && owner == App().Handle() && IsIconic(owner))) return wsMinimized;
  if (IsZoomed(Handle())) return wsMaximized;
  return wsNormal;
}

void TVeskDownloadManagerMainForm::SetWindowState(int32_t state) {
  // The state is always kept. It is applied now if the window is visible, otherwise when
  // ShowCentred runs.
  pendingState_ = state;
  if (Visible()) ApplyWindowState();
}

void TVeskDownloadManagerMainForm::ApplyWindowState() {
  // A pending normal state does nothing, so a window that is already maximised is not restored.
  if (pendingState_ == wsMaximized)
    ShowWindow(Handle(), SW_MAXIMIZE);
  else if (pendingState_ == wsMinimized)
    App().Minimize();  // the main window minimises with the program
}

TWindowRect TVeskDownloadManagerMainForm::WindowBounds() const {
  // Without a window the rectangle stays zero, so the bounds come back as 0, 0, 0, 0.
  RECT r{};
  if (Handle()) GetWindowRect(Handle(), &r);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

namespace {

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* areas = reinterpret_cast<std::vector<TWindowRect>*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // A monitor whose information can't be read is skipped. Returning TRUE continues the
  // enumeration.
  if (!GetMonitorInfoA(monitor, &info)) return TRUE;
  const RECT& r = info.rcWork;
  TWindowRect area{r.left, r.top, r.right - r.left, r.bottom - r.top};
  // The primary monitor's work area comes first, and the others follow in enumeration order.
  if (info.dwFlags & MONITORINFOF_PRIMARY)
    areas->insert(areas->begin(), area);
  else
    areas->push_back(area);
  return TRUE;
}

}  // namespace

std::vector<TWindowRect> TVeskDownloadManagerMainForm::WorkAreas() const {
  std::vector<TWindowRect> areas;
  EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

void TVeskDownloadManagerMainForm::ApplyMenuColors() {
  // Nothing is recoloured until the menu property object exists.
  if (MenuProp) MenuProp->Recolor(AdjustBrightness(GetSysColor(COLOR_BTNFACE), 16));
}

bool TVeskDownloadManagerMainForm::ConnectStartClient(uint32_t window) { return logic_->ConnectStartClient(window); }

void TVeskDownloadManagerMainForm::ShowProgress(const TProgressModel& bar) {
  ProgressBar.SetMax(bar.Max());
  ProgressBar.SetPosition(bar.Position());
}

void TVeskDownloadManagerMainForm::InsertRow(int32_t index, const TListRow& row) {
  DownloadList.InsertItem(index, row.Name, {row.Size, row.Status}, const_cast<TDownload*>(row.Item));
}

void TVeskDownloadManagerMainForm::ShowButtons(const TButtonStates& states) {
  CancelBtn.SetCaption(states.CancelCaption);
  // The tag is asked of the logic on each call, not carried in the states.
  CancelBtn.Tag = logic_->CancelTag();
  CancelBtn.SetEnabled(states.CancelEnabled);
  PauseBtn.SetVisible(states.PauseVisible);
  PauseBtn.SetEnabled(states.PauseEnabled);
  ProgressBar.SetVisible(states.ProgressVisible);
  mnuRemove_->Enabled = states.RemoveEnabled;
  mnuRestart_->Enabled = states.RestartEnabled;
  mnuMoveUp_->Enabled = states.MoveUpEnabled;
  mnuMoveDown_->Enabled = states.MoveDownEnabled;
}

void TVeskDownloadManagerMainForm::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A message posted before the window exists, or after it is gone, is dropped.
  if (Handle()) PostMessageA(Handle(), message, wParam, lParam);
}

void TVeskDownloadManagerMainForm::PostClose() {
  if (Handle()) PostMessageA(Handle(), WM_CLOSE, 0, 0);
}

LRESULT TVeskDownloadManagerMainForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (services_.LinkMessages.IsLinkMessage(msg)) {
    // A request is read and queued inside, before the client hears the release.
    ++linkDepth_;
    try {
      services_.LinkMessages.HandleLinkMessage(msg, wParam, lParam);
    } catch (...) {
      // The depth is restored before the exception goes on, so a failed message doesn't block
      // closing for good.
      --linkDepth_;
      throw;
    }
    // Only the outermost link message releases a close that was held back. It is posted, not run,
    // so the close comes after this handler unwinds.
    if (--linkDepth_ == 0 && closePending_) {
      closePending_ = false;
      PostClose();
    }
    // Link messages still reach the base handler after the link has seen them.
    return TForm::HandleMessage(msg, wParam, lParam);
  }
  switch (msg) {
    case kMsgDownloadEnded:
    case kMsgResume:
    case kMsgInstall:
    case kMsgUpdateInfoReady:
    case kMsgRestoreBounds:
    case kMsgNotice:
      logic_->HandlePrivateMessage(msg, wParam, lParam);
      // Private messages end here with 0 and never reach the base handler.
      return 0;
    case WM_SYSCOLORCHANGE:
      ApplyMenuColors();
      break;
    case WM_CLOSE:
      // Closing while a dialog or a send of the logic or the link is under way would free what
      // they return to: the close comes again when they are done.
      if (linkDepth_ > 0) {
        closePending_ = true;
        return 0;
      }
      // Returning 0 swallows the close and the window stays. Letting it fall through hands
      // WM_CLOSE to the base handler.
      if (logic_->DeferClose()) return 0;
      if (!logic_->CloseQuery()) return 0;
      break;
    case WM_DESTROY:
      // The logic tears down its part before the base handler sees WM_DESTROY.
      logic_->Destroy();
      break;
  }
  return TForm::HandleMessage(msg, wParam, lParam);
}
