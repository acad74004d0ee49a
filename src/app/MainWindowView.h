// What the main window shows, as the logic behind it sets it.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ProgressModel.h"

class TDownload;

// The running item's name, the progress line, the progress bar and the taskbar title.
class IProgressDisplay {
public:
  virtual ~IProgressDisplay() = default;
  virtual void ShowName(const std::string& text) = 0;
  virtual void ShowProgressText(const std::string& text) = 0;
  virtual void ShowProgress(const TProgressModel& bar) = 0;
  // The application title: the text of the program's taskbar entry.
  virtual void ShowTitle(const std::string& text) = 0;
};

// One row of the download list.
struct TListRow {
  std::string Name;
  std::string Size;
  std::string Status;
  const TDownload* Item = nullptr;
  bool operator==(const TListRow&) const = default;
};

// The download list: one row per queue entry, in queue order.
class IQueueList {
public:
  virtual ~IQueueList() = default;
  virtual void InsertRow(int32_t index, const TListRow& row) = 0;
  virtual void DeleteRow(int32_t index) = 0;
  // Around many row changes at once: the list is drawn once, at the end.
  virtual void BeginRowChanges() {}
  virtual void EndRowChanges() {}
  virtual void ClearSelection() = 0;
  virtual void SelectRow(int32_t index) = 0;
  // The selected row, -1 when none.
  virtual int32_t SelectedRow() const = 0;
};

// Enabled and visible states of the window's commands.
struct TButtonStates {
  std::string CancelCaption = "Cancel";
  bool CancelEnabled = false;
  bool PauseVisible = false;
  bool PauseEnabled = false;
  bool ProgressVisible = false;
  bool RemoveEnabled = false;
  bool RestartEnabled = false;
  bool MoveUpEnabled = false;
  bool MoveDownEnabled = false;
  bool operator==(const TButtonStates&) const = default;
};

// The window's caption, commands, options and status bar.
class IWindowControls {
public:
  virtual ~IWindowControls() = default;
  virtual void ShowCaption(const std::string& text) = 0;
  virtual void ShowButtons(const TButtonStates& states) = 0;
  virtual void ShowCloseWhenDone(bool ticked) = 0;
  // Panel 0: the program version; panel 1: the selected item's error.
  virtual void ShowStatusText(int32_t panel, const std::string& text) = 0;
};
